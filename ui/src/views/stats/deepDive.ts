import { formatBaseMoney } from "../../format";
import type { TournamentRow } from "../../backend/types";
import type { ChartPoint } from "./dayAggregates";
import { entryColumns, type ColumnEntry } from "./entryColumns";
import { accountingDateValue, entryLocalDate } from "./entryDates";

export const weekdayLabels = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** Counts of entries per profit range: 5 to 12 equal bins between the lowest and highest profit. */
export function profitHistogram(entries: readonly Pick<TournamentRow, "baseProfit">[]): ChartPoint[] {
  let min = Infinity;
  let max = -Infinity;
  for (const entry of entries) {
    if (entry.baseProfit < min) min = entry.baseProfit;
    if (entry.baseProfit > max) max = entry.baseProfit;
  }
  return profitBins(Float64Array.from(entries, (entry) => entry.baseProfit), min, max);
}

// The bins of a histogram of `profits` whose lowest and highest are known.
function profitBins(profits: Float64Array, min: number, max: number): ChartPoint[] {
  const count = profits.length;
  if (count === 0) return [];
  const binCount = Math.min(12, Math.max(5, Math.ceil(Math.sqrt(count))));
  const width = max - min || 1;
  const bins: ChartPoint[] = [];
  for (let i = 0; i < binCount; i += 1) {
    bins.push({ label: formatBaseMoney(min + (width * i) / binCount), value: 0 });
  }
  for (let i = 0; i < count; i += 1) {
    const raw = Math.floor(((profits[i] - min) / width) * binCount);
    const index = Math.min(binCount - 1, Math.max(0, Number.isFinite(raw) ? raw : 0));
    bins[index].value += 1;
  }
  return bins;
}

// Local-date arithmetic is slow next to a map lookup, and many entries share a day.
const weekdayCache = new Map<string, number>();

type WeekdayEntry = Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt" | "baseProfit">;

// The weekday of an accounting-date text, null when the text is no date.
function accountingWeekday(accountingDate: string | null | undefined): number | null {
  if (!accountingDate || accountingDate.length < 10) return null;
  const text = accountingDate.slice(0, 10);
  const cached = weekdayCache.get(text);
  if (cached !== undefined) return cached;
  const accounting = accountingDateValue(text);
  if (!accounting) return null;
  if (weekdayCache.size > 20_000) weekdayCache.clear();
  weekdayCache.set(text, accounting.getDay());
  return accounting.getDay();
}

/** 0 for Sunday to 6 for Saturday, in the machine's zone; null when the entry has no readable day. */
export function weekdayOf(entry: WeekdayEntry): number | null {
  const accounting = accountingWeekday(entry.accountingDate);
  if (accounting !== null) return accounting;
  const date = entryLocalDate(entry);
  return date ? date.getDay() : null;
}

export function weekdayPerformance(entries: readonly ColumnEntry[]): { points: ChartPoint[]; entries: number[] } {
  return deepDiveFigures(entries).weekdays;
}

/**
 * The Deep Dive's two figures, `profitHistogram` and `weekdayPerformance`,
 * made together: the lowest and highest profit are found in the same pass
 * as the weekday sums, over the list's columns rather than its entries.
 */
export function deepDiveFigures(entries: readonly ColumnEntry[]): {
  histogram: ChartPoint[];
  weekdays: { points: ChartPoint[]; entries: number[] };
} {
  const points = weekdayLabels.map((label) => ({ label, value: 0 }));
  const counts = weekdayLabels.map(() => 0);
  // Profits and days as taken once per list; an entry goes back to its own
  // fields only when its accounting date is missing or no date.
  const { profits, dated, dayAt, days } = entryColumns(entries);
  const dayWeekdays = days.map(accountingWeekday);
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < profits.length; i += 1) {
    const profit = profits[i];
    if (profit < min) min = profit;
    if (profit > max) max = profit;
    const weekday = (dated[i] ? dayWeekdays[dayAt[i]] : null) ?? weekdayOf(entries[i]);
    if (weekday == null) continue;
    points[weekday].value += profit;
    counts[weekday] += 1;
  }
  return { histogram: profitBins(profits, min, max), weekdays: { points, entries: counts } };
}
