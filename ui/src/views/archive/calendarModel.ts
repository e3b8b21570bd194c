import { accountingDateOf, formatNumber, formatSignedMoney } from "../../format";
import type { SessionDay, TournamentRow } from "../../backend/types";

export type CalendarLayout = "month" | "heatmap";
export const calendarLayoutKey = "archive-cal-layout";

export interface CalendarMonth {
  year: number;
  /** 0 for January. */
  month: number;
}

export const monthNames = [
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
];

export const weekdayHeaders = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

export function layoutFromStorage(stored: string | null | undefined): CalendarLayout {
  return stored === "heatmap" ? "heatmap" : "month";
}

/** The month of the latest session date; the given current month without sessions. */
export function referenceMonth(sessions: readonly Pick<SessionDay, "date">[], now: Date): CalendarMonth {
  let latest = "";
  for (const session of sessions) {
    if (session.date && session.date > latest) latest = session.date;
  }
  const year = Number(latest.slice(0, 4));
  const month = Number(latest.slice(5, 7)) - 1;
  if (!latest || !Number.isInteger(year) || !Number.isInteger(month) || month < 0 || month > 11) {
    return { year: now.getFullYear(), month: now.getMonth() };
  }
  return { year, month };
}

export function stepMonth(current: CalendarMonth, step: number): CalendarMonth {
  const k = current.month + step;
  return { year: current.year + Math.floor(k / 12), month: ((k % 12) + 12) % 12 };
}

export function dateText(year: number, month: number, day: number): string {
  return `${year}-${String(month + 1).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** The grid cells: null for a blank, else the day's date text; a whole number of weeks. */
export function monthCells({ year, month }: CalendarMonth): (string | null)[] {
  const leading = new Date(year, month, 1).getDay();
  const days = new Date(year, month + 1, 0).getDate();
  const cells: (string | null)[] = Array.from({ length: leading }, () => null);
  for (let day = 1; day <= days; day += 1) cells.push(dateText(year, month, day));
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

/** The colour scale: the largest absolute profit over all sessions, at least 1. */
export function profitScale(sessions: readonly Pick<SessionDay, "profit">[]): number {
  let scale = 1;
  for (const session of sessions) scale = Math.max(scale, Math.abs(session.profit));
  return scale;
}

export function dayTone(profit: number): "win" | "loss" | "even" {
  return profit > 0 ? "win" : profit < 0 ? "loss" : "even";
}

export function dayBackground(profit: number, scale: number): string {
  if (profit === 0) return "color-mix(in srgb, var(--c-bounty) 42%, var(--c-surface-inner))";
  const intensity = Math.round(18 + Math.min(1, Math.abs(profit) / scale) * 60);
  const colour = profit > 0 ? "--c-profit" : "--c-loss";
  return `color-mix(in srgb, var(${colour}) ${intensity}%, var(--c-surface-inner))`;
}

export function monthTotals(cells: readonly (string | null)[], byDate: ReadonlyMap<string, SessionDay>): { net: number; days: number } {
  let net = 0;
  let days = 0;
  for (const cell of cells) {
    const session = cell ? byDate.get(cell) : undefined;
    if (!session) continue;
    net += session.profit;
    days += 1;
  }
  return { net, days };
}

/** The month's line under the title; a signed amount without currency sign. */
export function monthSummaryText(net: number, days: number): string {
  if (days <= 0) return "no sessions";
  return `${formatSignedMoney(net, "USD").replace("$", "")} · ${formatNumber(days)} ${days === 1 ? "day" : "days"}`;
}

export interface DayFigures {
  roi: number;
  itm: number;
  best: number;
}

export function dayFigures(
  day: Pick<SessionDay, "profit" | "buyIns">,
  entries: readonly Pick<TournamentRow, "basePrizeAmount" | "baseBountiesWon">[],
): DayFigures {
  let inTheMoney = 0;
  let best = 0;
  for (const entry of entries) {
    const returned = entry.basePrizeAmount + entry.baseBountiesWon;
    if (returned > 0) inTheMoney += 1;
    if (returned > best) best = returned;
  }
  return {
    roi: day.buyIns !== 0 ? (day.profit / day.buyIns) * 100 : 0,
    itm: entries.length > 0 ? (inTheMoney / entries.length) * 100 : 0,
    best,
  };
}

/** The entries of each accounting day (`accountingDateOf`), each day's in the order given. */
export function groupByAccountingDay<T extends Parameters<typeof accountingDateOf>[0]>(
  entries: readonly T[],
): ReadonlyMap<string, readonly T[]> {
  const days = new Map<string, T[]>();
  for (const entry of entries) {
    const date = accountingDateOf(entry);
    const day = days.get(date);
    if (day) day.push(entry);
    else days.set(date, [entry]);
  }
  return days;
}
