// The save sequence of the Adjust view: corrections sent strictly one after
// another, so the back end applies them in list order, and the undo record.
import type { TournamentAdjustment } from "../../backend/types";
import { errorText } from "../../shell/errorText";
import { normalizeAdjustment } from "./adjustment";

export interface UndoRecord {
  prevs: TournamentAdjustment[];
  label: string;
}

export interface SaveSequenceDeps {
  send: (adjustment: TournamentAdjustment) => Promise<unknown>;
  setBusy: (busy: boolean) => void;
  setMessage: (message: string | null) => void;
  setUndo: (undo: UndoRecord) => void;
  onError: (text: string | null) => void;
  refresh: () => Promise<void>;
  advance: (key: string) => void;
}

export interface SaveOptions {
  track?: boolean;
  advanceKey?: string | null;
}

/** Resolves true when every adjustment was saved. */
export async function saveAdjustments(
  deps: SaveSequenceDeps,
  adjustments: readonly TournamentAdjustment[],
  prevs: readonly TournamentAdjustment[],
  label: string,
  options: SaveOptions = {},
): Promise<boolean> {
  if (adjustments.length === 0) return false;
  const track = options.track ?? true;
  deps.setBusy(true);
  deps.setMessage(null);
  try {
    for (const adjustment of adjustments) {
      await deps.send(normalizeAdjustment(adjustment));
    }
  } catch (error) {
    // What was sent before the failure stays saved; the undo record is left as it was.
    deps.onError(errorText(error));
    deps.setMessage("Save failed");
    deps.setBusy(false);
    return false;
  }
  if (track) deps.setUndo({ prevs: [...prevs], label });
  deps.setMessage(label);
  deps.onError(null);
  try {
    await deps.refresh();
    if (options.advanceKey != null) deps.advance(options.advanceKey);
  } finally {
    deps.setBusy(false);
  }
  return true;
}
