import { formatMoney, formatOrdinal, timeValue } from "../../format";
import type { EvPoint, ImportEvent, TournamentRow } from "../../backend/types";

export type SortDirection = "asc" | "desc";
export type LiveSortKey = "buyin" | "time";
export type RecentSortKey = "time" | "buyin" | "profit";

export interface SessionTotals {
  buyIns: number;
  cashes: number;
  bounties: number;
  net: number;
}

/** Live entries followed by recent finishes, as received. */
export function sessionRows(live: readonly TournamentRow[], recent: readonly TournamentRow[]): TournamentRow[] {
  return [...live, ...recent];
}

export function sessionTotals(rows: readonly TournamentRow[]): SessionTotals {
  let buyIns = 0;
  let cashes = 0;
  let bounties = 0;
  for (const row of rows) {
    buyIns += row.baseBuyIn;
    cashes += row.basePrizeAmount;
    bounties += row.baseBountiesWon;
  }
  return { buyIns, cashes, bounties, net: cashes + bounties - buyIns };
}

function sortBy(rows: readonly TournamentRow[], value: (row: TournamentRow) => number, direction: SortDirection): TournamentRow[] {
  const factor = direction === "asc" ? 1 : -1;
  return rows
    .map((row, index) => ({ row, index, value: value(row) }))
    .sort((a, b) => factor * (a.value - b.value) || a.index - b.index)
    .map((item) => item.row);
}

export function sortLiveRows(rows: readonly TournamentRow[], key: LiveSortKey, direction: SortDirection): TournamentRow[] {
  return key === "buyin"
    ? sortBy(rows, (row) => row.buyIn, direction)
    : sortBy(rows, (row) => timeValue(row.startTime || row.lastPlayedAt), direction);
}

export function sortRecentRows(rows: readonly TournamentRow[], key: RecentSortKey, direction: SortDirection): TournamentRow[] {
  if (key === "buyin") return sortBy(rows, (row) => row.buyIn, direction);
  if (key === "profit") return sortBy(rows, (row) => row.profit, direction);
  return sortBy(rows, (row) => timeValue(row.endTime || row.lastPlayedAt), direction);
}

export const recentFinishLimit = 100;
export const finishEventLimit = 12;

function finishEventId(tournamentId: string): number {
  const tail = tournamentId.slice(-8);
  const value = /^\d+$/.test(tail) ? Number(tail) : 0;
  return value !== 0 ? -value : -1;
}

/** The newest finishes as event records, newest first. */
export function finishEvents(recent: readonly TournamentRow[], updatedAt: string): ImportEvent[] {
  const events = recent.slice(0, finishEventLimit).map((row) => ({
    id: finishEventId(row.tournamentId),
    at: row.endTime || row.lastPlayedAt || row.startTime || updatedAt,
    kind: "finish",
    path: row.tournamentId,
    status: "ok",
    message: `${row.name} finished ${formatOrdinal(row.finishPosition)} for ${formatMoney(
      (row.prizeAmount ?? 0) + (row.bountiesWon ?? 0),
      row.currency,
    )}`,
  }));
  return events
    .map((event, index) => ({ event, index, time: timeValue(event.at) }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .map((item) => item.event);
}

/** The EV points that belong to the session's entries. */
export function cardEvPoints(points: readonly EvPoint[], rows: readonly TournamentRow[]): EvPoint[] {
  const ids = new Set(rows.map((row) => row.tournamentId));
  return points.filter((point) => ids.has(point.tournamentId));
}
