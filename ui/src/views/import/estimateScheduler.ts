// Estimate requests of the Import view: at once when none is on screen,
// 250 ms after the last change when one is; an answer that arrives after a
// newer request was sent is dropped, so an old range cannot replace a new one.
import type { AppConfig, ImportEstimate, ImportOptions } from "../../backend/types";
import { errorText } from "../../shell/errorText";

export const ESTIMATE_DELAY_MS = 250;

export interface EstimateDeps {
  estimate: (config: AppConfig, options: ImportOptions) => Promise<ImportEstimate>;
  onEstimate: (estimate: ImportEstimate) => void;
  setEstimating: (estimating: boolean) => void;
  onError: (text: string | null) => void;
}

export class EstimateScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private sent = 0;
  private disposed = false;

  constructor(private readonly deps: EstimateDeps) {}

  schedule(config: AppConfig, options: ImportOptions, setupIssue: string | null, hasEstimate: boolean): void {
    this.clearTimer();
    if (setupIssue != null) {
      this.deps.setEstimating(false);
      return;
    }
    this.deps.setEstimating(true);
    this.timer = setTimeout(
      () => {
        this.timer = null;
        void this.send(config, options);
      },
      hasEstimate ? ESTIMATE_DELAY_MS : 0,
    );
  }

  dispose(): void {
    this.clearTimer();
    this.disposed = true;
  }

  private clearTimer(): void {
    if (this.timer != null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async send(config: AppConfig, options: ImportOptions): Promise<void> {
    const seq = ++this.sent;
    let answer: ImportEstimate;
    try {
      answer = await this.deps.estimate(config, options);
    } catch (error) {
      if (this.isStale(seq)) return;
      this.deps.setEstimating(this.timer != null);
      this.deps.onError(errorText(error));
      return;
    }
    if (this.isStale(seq)) return;
    this.deps.onEstimate(answer);
    this.deps.setEstimating(this.timer != null);
    this.deps.onError(null);
  }

  private isStale(seq: number): boolean {
    return this.disposed || seq !== this.sent;
  }
}
