import type { TournamentAdjustment } from "../../backend/types";

type Field = keyof TournamentAdjustment;

/**
 * The fields of the working copy that the user changed and no write has
 * carried yet, each with the turn of its last change. A write that carries
 * the working copy drops, on success, only the changes made up to the turn
 * it was sent at, so a change made while it was under way stays; a new
 * snapshot of the same entry brings every other field as now stored.
 */
export class WorkingEdits {
  private readonly fields = new Map<Field, number>();
  private turn = 0;

  get pending(): boolean {
    return this.fields.size > 0;
  }

  record(patch: Partial<TournamentAdjustment>): void {
    this.turn += 1;
    for (const field of Object.keys(patch) as Field[]) this.fields.set(field, this.turn);
  }

  /** The turn of the latest change, for `dropUpTo` once a write that carried it succeeded. */
  mark(): number {
    return this.turn;
  }

  dropUpTo(mark: number): void {
    for (const [field, turn] of this.fields) if (turn <= mark) this.fields.delete(field);
  }

  clear(): void {
    this.fields.clear();
  }

  /** The entry as stored, with the user's changed fields taken from the working copy. */
  rebase(stored: TournamentAdjustment, working: TournamentAdjustment): TournamentAdjustment {
    const next = { ...stored };
    for (const field of this.fields.keys()) (next as Record<Field, unknown>)[field] = working[field];
    return next;
  }
}
