import { formatMoney, formatSignedMoney, timeValue } from "../format";
import type { TournamentRow } from "../backend/types";

export type ResultSortField = "time" | "name" | "place" | "buyIn" | "bounty" | "prize" | "profit";
export type ResultSortDirection = "asc" | "desc";
export type ResultValueMode = "money" | "buyins";

type ResultRow = Pick<
  TournamentRow,
  "name" | "tournamentId" | "finishPosition" | "buyIn" | "bountiesWon" | "prizeAmount" | "profit" | "endTime" | "lastPlayedAt" | "startTime"
>;

/** The time a result row shows and sorts by: end, else last hand, else start. */
export function resultTimeText(row: Pick<TournamentRow, "endTime" | "lastPlayedAt" | "startTime">): string | null {
  return row.endTime || row.lastPlayedAt || row.startTime || null;
}

/** Rows whose lower-cased name, or whose tournament id, contains the trimmed search. */
export function searchResultRows<T extends ResultRow>(rows: readonly T[], search: string): readonly T[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return rows;
  return rows.filter((row) => row.name.toLowerCase().includes(needle) || row.tournamentId.includes(needle));
}

const collator = new Intl.Collator();

const missingPlace = 999999;

export function compareResultRows(a: ResultRow, b: ResultRow, field: ResultSortField): number {
  switch (field) {
    case "name":
      return collator.compare(a.name, b.name);
    case "place":
      return (a.finishPosition ?? missingPlace) - (b.finishPosition ?? missingPlace);
    case "buyIn":
      return a.buyIn - b.buyIn;
    case "bounty":
      return a.bountiesWon - b.bountiesWon;
    case "prize":
      return a.prizeAmount - b.prizeAmount;
    case "profit":
      return a.profit - b.profit;
    default:
      return timeValue(resultTimeText(a)) - timeValue(resultTimeText(b));
  }
}

/** A sorted copy; ties keep the input order. */
export function sortResultRows<T extends ResultRow>(
  rows: readonly T[],
  field: ResultSortField,
  direction: ResultSortDirection,
): T[] {
  const factor = direction === "asc" ? 1 : -1;
  if (field === "time") {
    // Parse each time once rather than on every comparison.
    const keyed = rows.map((row, index) => ({ row, index, time: timeValue(resultTimeText(row)) }));
    keyed.sort((a, b) => factor * (a.time - b.time) || a.index - b.index);
    return keyed.map((item) => item.row);
  }
  return [...rows].sort((a, b) => factor * compareResultRows(a, b, field));
}

/** The sort after a click on a column header. */
export function nextResultSort(
  current: { field: ResultSortField; direction: ResultSortDirection },
  clicked: ResultSortField,
): { field: ResultSortField; direction: ResultSortDirection } {
  if (clicked === current.field) {
    return { field: clicked, direction: current.direction === "asc" ? "desc" : "asc" };
  }
  return { field: clicked, direction: clicked === "name" || clicked === "place" ? "asc" : "desc" };
}

export interface VisibleRows<T> {
  rows: readonly T[];
  /** Rows matching the search. */
  total: number;
  /** True while the list is longer than the limit and no search is typed. */
  limited: boolean;
}

export function visibleResultRows<T>(
  sorted: readonly T[],
  search: string,
  limit: number | undefined,
  showAll: boolean,
): VisibleRows<T> {
  const limited = search.trim() === "" && limit != null && sorted.length > limit;
  return {
    rows: limited && !showAll ? sorted.slice(0, limit) : sorted,
    total: sorted.length,
    limited,
  };
}

export function formatResultAmount(
  value: number,
  entry: Pick<TournamentRow, "buyIn" | "currency">,
  mode: ResultValueMode,
  signed: boolean,
): string {
  if (mode === "buyins") {
    const ratio = entry.buyIn > 0 ? value / entry.buyIn : 0;
    return `${signed && ratio >= 0 ? "+" : ""}${ratio.toLocaleString(undefined, { maximumFractionDigits: 2 })} BI`;
  }
  return signed ? formatSignedMoney(value, entry.currency) : formatMoney(value, entry.currency);
}
