import type { TournamentRow } from "../../backend/types";

type DatedEntry = Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt">;

/**
 * The local calendar date of an accounting-date text: its first ten
 * characters split at "-" into three non-zero numbers; null otherwise.
 */
export function accountingDateValue(text: string | null | undefined): Date | null {
  if (!text || text.length < 10) return null;
  const parts = text.slice(0, 10).split("-");
  if (parts.length !== 3) return null;
  const [year, month, day] = parts.map(Number);
  if (!year || !month || !day || !Number.isFinite(year + month + day)) return null;
  return new Date(year, month - 1, day);
}

/** The first non-empty time among end, start and last-hand time. */
export function entryTimeText(entry: DatedEntry): string | null {
  return entry.endTime || entry.startTime || entry.lastPlayedAt || null;
}

/**
 * The day an entry counts for: its accounting date as a local date, else the
 * instant of its end, start or last-hand time; null when neither can be read.
 */
export function entryLocalDate(entry: DatedEntry): Date | null {
  const fromAccounting = accountingDateValue(entry.accountingDate);
  if (fromAccounting) return fromAccounting;
  const text = entryTimeText(entry);
  if (!text) return null;
  const instant = Date.parse(text);
  return Number.isFinite(instant) ? new Date(instant) : null;
}

export function startOfLocalDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}
