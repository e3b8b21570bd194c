// Saving the Import form: the 450 ms auto-save after the last change, the
// immediate save of a zone or day-start change, and the record of edits not
// yet saved, so a reloaded configuration does not overwrite what the user
// is typing.
import type { AppConfig } from "../../backend/types";
import { errorText } from "../../shell/errorText";

export const AUTO_SAVE_MS = 450;

export type SaveIndicator = "saved" | "saving" | "failed";

export interface ConfigSaverDeps {
  saveConfig: (config: AppConfig) => Promise<unknown>;
  recompute: () => Promise<unknown>;
  refresh: () => Promise<unknown> | void;
  onError: (text: string | null) => void;
  setIndicator: (indicator: SaveIndicator) => void;
}

export class ConfigSaver {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: AppConfig | null = null;
  private editSeq = 0;
  private settledSeq = 0;

  constructor(
    private readonly deps: ConfigSaverDeps,
    private readonly delayMs = AUTO_SAVE_MS,
  ) {}

  /** A change of the form: saved once no other change has come for the delay. */
  change(config: AppConfig): void {
    this.editSeq += 1;
    this.pending = config;
    this.clearTimer();
    this.timer = setTimeout(() => this.fire(), this.delayMs);
  }

  /** Saves at once (and recalculates accounting days when asked); a pending auto-save is dropped. */
  apply(config: AppConfig, recompute: boolean): Promise<void> {
    this.drop();
    this.editSeq += 1;
    return this.run(config, this.editSeq, recompute);
  }

  /** Saves at once for an import start; the caller reports a failure, the indicator is left alone. */
  async saveNow(config: AppConfig): Promise<void> {
    this.drop();
    this.editSeq += 1;
    const seq = this.editSeq;
    try {
      await this.deps.saveConfig(config);
    } finally {
      this.settledSeq = Math.max(this.settledSeq, seq);
    }
  }

  drop(): void {
    this.clearTimer();
    this.pending = null;
  }

  /** Carries out a pending auto-save now (when the view is left). */
  flush(): void {
    if (this.pending != null) this.fire();
  }

  /** True while the form holds a change that has not been saved yet. */
  holdsEdits(): boolean {
    return this.pending != null || this.settledSeq < this.editSeq;
  }

  private fire(): void {
    const config = this.pending;
    this.clearTimer();
    this.pending = null;
    if (config != null) void this.run(config, this.editSeq, false);
  }

  private clearTimer(): void {
    if (this.timer != null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async run(config: AppConfig, seq: number, recompute: boolean): Promise<void> {
    this.deps.setIndicator("saving");
    try {
      await this.deps.saveConfig(config);
      if (recompute) await this.deps.recompute();
      this.deps.setIndicator("saved");
      void this.deps.refresh();
    } catch (error) {
      this.deps.setIndicator("failed");
      this.deps.onError(errorText(error));
    } finally {
      this.settledSeq = Math.max(this.settledSeq, seq);
    }
  }
}
