import { formatMoney, formatSignedMoney, pageLocale } from "../format";
import type { TournamentRow } from "../backend/types";
import { sortByNumber, sortByText } from "./keyedSort";
import { timeKey } from "./timeKey";

const unitFormat = new Intl.NumberFormat(pageLocale, { maximumFractionDigits: 2 });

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

function numericKey(row: ResultRow, field: Exclude<ResultSortField, "name">): number {
  switch (field) {
    case "place":
      return row.finishPosition ?? missingPlace;
    case "buyIn":
      return row.buyIn;
    case "bounty":
      return row.bountiesWon;
    case "prize":
      return row.prizeAmount;
    case "profit":
      return row.profit;
    default:
      return timeKey(resultTimeText(row));
  }
}

/** A sorted copy; ties keep the input order. */
export function sortResultRows<T extends ResultRow>(
  rows: readonly T[],
  field: ResultSortField,
  direction: ResultSortDirection,
): T[] {
  const factor = direction === "asc" ? 1 : -1;
  if (field === "name") return sortByText(rows, (row) => row.name, collator, factor);
  return sortByNumber(rows, (row) => numericKey(row, field), factor);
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
    return `${signed && ratio >= 0 ? "+" : ""}${unitFormat.format(ratio)} BI`;
  }
  return signed ? formatSignedMoney(value, entry.currency) : formatMoney(value, entry.currency);
}
