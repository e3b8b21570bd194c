import { accountingDateOf, localDateText } from "../../format";
import type { TournamentRow } from "../../backend/types";
import type { ChartPoint, LineSeries } from "../../charts/types";
import { buyInBucketPresets, matchesBuyInPreset } from "./buyInPresets";
import { entryColumns, type ColumnEntry } from "./entryColumns";

export type { ChartPoint, LineSeries };

export interface DayAggregate {
  date: string;
  profit: number;
}

export interface DayKpis {
  totalProfit: number;
  winRateDays: number;
  bestDay: DayAggregate;
  worstDay: DayAggregate;
}

export const bucketColors = [
  "var(--c-profit)",
  "var(--c-bounty)",
  "#2563eb",
  "#7c3aed",
  "var(--c-loss)",
  "#059669",
  "var(--c-ink)",
];

type DayEntry = Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt" | "baseBuyIn" | "baseProfit">;

/** Profit per accounting day, ascending by date; in buy-in units when normalized. */
export function aggregateByAccountingDay(entries: readonly DayEntry[], normalized: boolean): DayAggregate[] {
  const byDate = new Map<string, number>();
  for (const entry of entries) {
    const date = accountingDateOf(entry);
    if (!date) continue;
    // A freeroll has no buy-in to divide by, so it adds its money result.
    const divisor = normalized && entry.baseBuyIn > 0 ? entry.baseBuyIn : 1;
    byDate.set(date, (byDate.get(date) ?? 0) + entry.baseProfit / divisor);
  }
  return [...byDate.entries()]
    .map(([date, profit]) => ({ date, profit }))
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

export function dayKpis(days: readonly DayAggregate[]): DayKpis | null {
  if (days.length === 0) return null;
  let totalProfit = 0;
  let winning = 0;
  for (const day of days) {
    totalProfit += day.profit;
    if (day.profit > 0) winning += 1;
  }
  const ranked = [...days].sort((a, b) => b.profit - a.profit);
  return {
    totalProfit,
    winRateDays: (winning / days.length) * 100,
    bestDay: ranked[0],
    worstDay: ranked[ranked.length - 1],
  };
}

export function cumulativeDayPoints(days: readonly DayAggregate[]): ChartPoint[] {
  let running = 0;
  return days.map((day) => {
    running += day.profit;
    return { label: day.date, value: running };
  });
}

/** One cumulative series per disjoint buy-in bucket, over the whole snapshot. */
export function bucketSeries(
  entries: readonly TournamentRow[],
  levels: readonly number[],
  normalized: boolean,
): LineSeries[] {
  return buyInBucketPresets(levels)
    .map((bucket, index) => ({
      label: bucket.label,
      color: bucketColors[index] ?? "var(--c-ink)",
      points: cumulativeDayPoints(
        aggregateByAccountingDay(
          entries.filter((entry) => matchesBuyInPreset(entry, bucket)),
          normalized,
        ),
      ),
    }))
    .filter((series) => series.points.length >= 2);
}

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

// Local noon of a day text, or null when the text is no calendar date
// (2024-02-30 included). Noon keeps daylight-saving changes from skipping or
// doubling a day as the fill steps on.
function dayNoon(text: string): Date | null {
  const m = DAY_TEXT.exec(text);
  if (m == null) return null;
  const noon = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return localDateText(noon.getTime()) === text ? noon : null;
}

/** Every calendar day from the first to the last, missing ones at 0; a day text that is no date is left out. */
export function fillMissingDays(days: readonly DayAggregate[]): DayAggregate[] {
  const dated = days.filter((day) => dayNoon(day.date) != null);
  if (dated.length < 2) return dated;
  const known = new Map(dated.map((day) => [day.date, day]));
  const last = dated[dated.length - 1].date;
  const cursor = dayNoon(dated[0].date) as Date;
  const filled: DayAggregate[] = [];
  for (let text = localDateText(cursor.getTime()); text <= last; text = localDateText(cursor.getTime())) {
    filled.push(known.get(text) ?? { date: text, profit: 0 });
    cursor.setDate(cursor.getDate() + 1);
  }
  return filled;
}

/**
 * Bar labels of day texts: the date without its year, as in 03-09, while
 * the days lie in one year; the whole date once they span more, so that
 * 12-20 of one year never reads as 12-20 of another.
 */
export function dayLabeller(dates: readonly string[]): (date: string) => string {
  const year = dates.length > 0 ? dates[0].slice(0, 4) : "";
  const withYear = dates.some((date) => date.slice(0, 4) !== year);
  return withYear ? (date) => date.slice(0, 10) : (date) => date.slice(5, 10);
}

export function dailyResultPoints(days: readonly DayAggregate[]): ChartPoint[] {
  const label = dayLabeller(days.map((day) => day.date));
  return days.map((day) => ({ label: label(day.date), value: day.profit }));
}

export function dailyBountyPoints(
  entries: readonly Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt" | "baseBountiesWon">[],
): ChartPoint[] {
  const byDate = new Map<string, number>();
  for (const entry of entries) {
    const date = accountingDateOf(entry);
    if (!date) continue;
    byDate.set(date, (byDate.get(date) ?? 0) + entry.baseBountiesWon);
  }
  const sums = [...byDate.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const label = dayLabeller(sums.map(([date]) => date));
  return sums.map(([date, value]) => ({ label: label(date), value }));
}

/** The number of distinct accounting days over the entries. */
export function trackedDayCount(entries: readonly ColumnEntry[]): number {
  let count = 0;
  for (const day of entryColumns(entries).days) if (day) count += 1;
  return count;
}
