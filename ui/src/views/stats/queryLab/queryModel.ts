import { numberOrder } from "../../../components/keyedSort";
import { perList } from "../../../components/perList";
import { timeKey } from "../../../components/timeKey";
import { accountingDateOf, formatBaseMoney, formatMoney, formatNumber, formatPercent, localDateText, pageLocale } from "../../../format";
import type { TournamentRow } from "../../../backend/types";
import { entryColumns } from "../entryColumns";
import { accountingDateValue, entryLocalDate, entryTimeText, startOfLocalDay } from "../entryDates";

export type QueryGrouping = "day" | "week" | "month" | "buyin";
export type QueryMetric = "profit" | "entries" | "buyins" | "returns" | "roi";
export type QuerySearchMode = "and" | "or";

export const queryGroupLabels: ReadonlyArray<[QueryGrouping, string]> = [
  ["day", "Day"],
  ["week", "Week"],
  ["month", "Month"],
  ["buyin", "Buy-In"],
];

export const queryMetricLabels: ReadonlyArray<[QueryMetric, string]> = [
  ["profit", "Net Profit"],
  ["entries", "Entries"],
  ["buyins", "Buy-Ins"],
  ["returns", "Returns"],
  ["roi", "ROI"],
];

export interface QueryFilters {
  startDate: string;
  endDate: string;
  minBuyIn: string;
  maxBuyIn: string;
  search: string;
  searchMode: QuerySearchMode;
}

export interface QueryGroup {
  buyins: number;
  entries: number;
  order: number;
  profit: number;
  returns: number;
}

export interface QuerySummary {
  entries: number;
  profit: number;
  roi: number;
  avgBuyIn: number;
}

export interface QueryPoint {
  label: string;
  value: number;
}

/** A bound from a text field: none when blank or not a finite number. */
export function parseOptionalNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function validateQuery(filters: QueryFilters): string | null {
  if (filters.startDate && filters.endDate && filters.startDate > filters.endDate) {
    return "Start date must be on or before end date.";
  }
  const min = parseOptionalNumber(filters.minBuyIn);
  const max = parseOptionalNumber(filters.maxBuyIn);
  if (min != null && max != null && min > max) {
    return "Minimum buy-in must be less than or equal to maximum buy-in.";
  }
  return null;
}

/** Search words: "quoted phrases" or runs of non-blank characters, lower-cased. */
export function tokenizeQuery(text: string): string[] {
  const tokens: string[] = [];
  for (const match of text.matchAll(/"([^"]+)"|(\S+)/g)) {
    const token = (match[1] ?? match[2] ?? "").trim().toLowerCase();
    if (token) tokens.push(token);
  }
  return tokens;
}

// What a search goes through, made once per list (a snapshot's list never
// changes, and every keystroke searches all of it again): the finished
// entries, and by position among them each one's lower-case search text, made
// on demand or ahead while the page is idle (`made` of them so far in order).
interface Searchable {
  rows: readonly TournamentRow[];
  texts: (string | undefined)[];
  made: number;
}
// With no filter set the finished entries are the result: their summary, and
// what the timeline reads of each (its time key, profit and label, a label as
// its place in `labels`), are made in the same pass that picks them.
interface MadeWithList {
  summary: QuerySummary;
  times: Float64Array;
  profits: Float64Array;
  labelAt: Uint32Array;
  labels: string[];
}
const madeWithList = new WeakMap<readonly TournamentRow[], MadeWithList>();
const searchableOf = perList((rows: readonly TournamentRow[]): Searchable => {
  // What the Stats view took of every entry of the list: the loop below goes
  // back to an entry only for the label of one without a day.
  const columns = entryColumns(rows);
  const finished: TournamentRow[] = [];
  const times = new Float64Array(rows.length);
  const profits = new Float64Array(rows.length);
  const labelAt = new Uint32Array(rows.length);
  const labels: string[] = [];
  const labelIndex = new Map<string, number>();
  // The label of each of the list's days once it is met.
  const dayLabels = new Array<number | undefined>(columns.days.length);
  const labelOf = (label: string) => {
    let index = labelIndex.get(label);
    if (index === undefined) {
      index = labels.length;
      labels.push(label);
      labelIndex.set(label, index);
    }
    return index;
  };
  let buyIns = 0;
  let profit = 0;
  for (let i = 0; i < rows.length; i += 1) {
    if (columns.live[i]) continue;
    const at = finished.length;
    times[at] = columns.times[i];
    profits[at] = columns.profits[i];
    // A label is the entry's day, or its id when it has none.
    const place = columns.dayAt[i];
    if (columns.days[place]) labelAt[at] = dayLabels[place] ??= labelOf(columns.days[place]);
    else labelAt[at] = labelOf(rows[i].tournamentId);
    finished.push(rows[i]);
    buyIns += columns.buyIns[i];
    profit += profits[at];
  }
  madeWithList.set(finished, { summary: summaryFrom(finished.length, buyIns, profit), times, profits, labelAt, labels });
  return { rows: finished, texts: new Array(finished.length), made: 0 };
});

function searchText(list: Searchable, index: number): string {
  let text = list.texts[index];
  if (text === undefined) {
    const row = list.rows[index];
    text = `${row.name} ${row.tournamentId}`.toLowerCase();
    list.texts[index] = text;
  }
  return text;
}

/**
 * Makes the search texts of `rows` ahead of the first keystroke, going on
 * from where the last call stopped, until `more()` says to stop; true once
 * every text is made.
 */
export function prepareSearchTexts(rows: readonly TournamentRow[], more: () => boolean): boolean {
  const list = searchableOf(rows);
  while (list.made < list.rows.length) {
    searchText(list, list.made);
    list.made += 1;
    if (list.made % 256 === 0 && !more()) return false;
  }
  return true;
}

/** Finished entries within the date range, buy-in bounds and search; expects valid filters. The result is shared: callers must not change it. */
export function filterQueryRows<T extends TournamentRow>(rows: readonly T[], filters: QueryFilters): T[] {
  const min = parseOptionalNumber(filters.minBuyIn);
  const max = parseOptionalNumber(filters.maxBuyIn);
  const { startDate, endDate } = filters;
  const tokens = tokenizeQuery(filters.search);
  const everyToken = filters.searchMode !== "or";
  const list = searchableOf(rows);
  // No filter at all keeps every finished entry: the list made for the search is that result.
  if (min == null && max == null && !startDate && !endDate && tokens.length === 0) return list.rows as T[];
  return list.rows.filter((row, index) => {
    if (min != null && !(row.buyIn >= min)) return false;
    if (max != null && !(row.buyIn <= max)) return false;
    if (startDate || endDate) {
      const date = accountingDateOf(row);
      if (!date) return false;
      if (startDate && date < startDate) return false;
      if (endDate && date > endDate) return false;
    }
    if (tokens.length === 0) return true;
    const text = searchText(list, index);
    return everyToken ? tokens.every((t) => text.includes(t)) : tokens.some((t) => text.includes(t));
  }) as T[];
}

export function querySummary(rows: readonly TournamentRow[]): QuerySummary {
  const made = madeWithList.get(rows);
  if (made) return made.summary;
  let buyIns = 0;
  let profit = 0;
  for (const row of rows) {
    buyIns += row.baseBuyIn;
    profit += row.baseProfit;
  }
  return summaryFrom(rows.length, buyIns, profit);
}

function summaryFrom(entries: number, buyIns: number, profit: number): QuerySummary {
  return {
    entries,
    profit,
    roi: buyIns > 0 ? (profit / buyIns) * 100 : 0,
    avgBuyIn: entries > 0 ? buyIns / entries : 0,
  };
}

/**
 * Cumulative net profit in time order, one point per label (accounting
 * date, else tournament id) holding the running sum after its last entry,
 * so the line ends on the result set's net profit.
 */
export function queryTimelinePoints(rows: readonly TournamentRow[]): QueryPoint[] {
  const made = madeWithList.get(rows);
  if (made) return timelineOfMade(rows, made);
  const order = numberOrder(rows, (row) => timeKey(entryTimeText(row)));
  const points: QueryPoint[] = [];
  const byLabel = new Map<string, QueryPoint>();
  let running = 0;
  let last: QueryPoint | undefined;
  let lastDate: string | null | undefined;
  for (const at of order) {
    const row = rows[at];
    running += row.baseProfit;
    // In time order most entries share their accounting date, and so their label, with the one before.
    if (row.accountingDate && row.accountingDate === lastDate) {
      last!.value = running;
      continue;
    }
    lastDate = row.accountingDate;
    const label = accountingDateOf(row) || row.tournamentId;
    const existing = last !== undefined && last.label === label ? last : byLabel.get(label);
    if (existing) {
      existing.value = running;
      last = existing;
    } else {
      last = { label, value: running };
      byLabel.set(label, last);
      points.push(last);
    }
  }
  return points;
}

// The same points from the times, profits and labels kept with the finished
// entries, read without going back to the entries themselves.
function timelineOfMade(rows: readonly TournamentRow[], { times, profits, labelAt, labels }: MadeWithList): QueryPoint[] {
  const order = numberOrder(rows, (_, index) => times[index]);
  const points: QueryPoint[] = [];
  const byLabel: (QueryPoint | undefined)[] = new Array(labels.length);
  let running = 0;
  for (let i = 0; i < order.length; i += 1) {
    const at = order[i];
    running += profits[at];
    const label = labelAt[at];
    const point = byLabel[label];
    if (point) {
      point.value = running;
    } else {
      const added = { label: labels[label], value: running };
      byLabel[label] = added;
      points.push(added);
    }
  }
  return points;
}

const dayFormat = new Intl.DateTimeFormat(pageLocale, { month: "short", day: "numeric" });
const datedFormat = new Intl.DateTimeFormat(pageLocale, { month: "short", day: "numeric", year: "numeric" });
const monthFormat = new Intl.DateTimeFormat(pageLocale, { month: "short", year: "numeric" });

/**
 * The group of an entry: its key without and with the year (a month's key
 * carries its year anyway), the group's calendar year and its sort value,
 * which alone tells one date group from another: Dec 20 of two years are two
 * groups, and their keys carry the year.
 */
interface Placed {
  key: string;
  dated: string;
  year: number;
  order: number;
}

// Formatting a date is the costly part of grouping and many entries share a
// day, so each day's key is formatted once.
const keyCache = new Map<string, Placed>();
// Most entries carry an accounting date: its text alone decides the group (one
// table per grouping, so a lookup needs no key built from the two).
const textCaches = { day: new Map(), week: new Map(), month: new Map() } as Record<Exclude<QueryGrouping, "buyin">, Map<string, Placed>>;

function dateGroup(date: Date, grouping: Exclude<QueryGrouping, "buyin">): Placed {
  const cacheKey = `${grouping}|${date.getFullYear()}|${date.getMonth()}|${date.getDate()}`;
  const cached = keyCache.get(cacheKey);
  if (cached) return cached;
  let group: Placed;
  if (grouping === "week") {
    const sunday = new Date(date.getFullYear(), date.getMonth(), date.getDate() - date.getDay());
    const order = sunday.getTime();
    group = { key: `Week of ${dayFormat.format(order)}`, dated: `Week of ${datedFormat.format(order)}`, year: sunday.getFullYear(), order };
  } else if (grouping === "month") {
    const first = new Date(date.getFullYear(), date.getMonth(), 1);
    const key = monthFormat.format(first);
    group = { key, dated: key, year: first.getFullYear(), order: first.getTime() };
  } else {
    const midnight = startOfLocalDay(date);
    const order = midnight.getTime();
    group = { key: dayFormat.format(order), dated: datedFormat.format(order), year: midnight.getFullYear(), order };
  }
  if (keyCache.size > 20_000) keyCache.clear();
  keyCache.set(cacheKey, group);
  return group;
}

function placeOf(row: TournamentRow, grouping: QueryGrouping): Placed | null {
  if (grouping === "buyin") {
    const key = formatMoney(row.buyIn, row.currency);
    return { key, dated: key, year: Number.NaN, order: row.buyIn };
  }
  const text = row.accountingDate && row.accountingDate.length >= 10 ? row.accountingDate.slice(0, 10) : null;
  if (text) {
    const cache = textCaches[grouping];
    const cached = cache.get(text);
    if (cached) return cached;
    const accounting = accountingDateValue(text);
    if (accounting) {
      const group = dateGroup(accounting, grouping);
      if (cache.size > 20_000) cache.clear();
      cache.set(text, group);
      return group;
    }
  }
  const date = entryLocalDate(row);
  return date ? dateGroup(date, grouping) : null;
}

/**
 * The group an entry falls in under a grouping: its key (also the bar's label)
 * and sort value. A day or week key carries the year when the groups of the
 * result set fall in more than one year (`queryGroupsSpanYears`).
 */
export function queryGroupKey(row: TournamentRow, grouping: QueryGrouping, withYear = false): { key: string; order: number } | null {
  const placed = placeOf(row, grouping);
  return placed ? { key: withYear ? placed.dated : placed.key, order: placed.order } : null;
}

/** Whether the date groups of the entries fall in more than one calendar year. */
export function queryGroupsSpanYears(rows: readonly TournamentRow[], grouping: QueryGrouping): boolean {
  if (grouping === "buyin") return false;
  let year: number | undefined;
  for (const row of rows) {
    const placed = placeOf(row, grouping);
    if (!placed) continue;
    year ??= placed.year;
    if (placed.year !== year) return true;
  }
  return false;
}

export function queryMetricValue(group: QueryGroup, metric: QueryMetric): number {
  switch (metric) {
    case "entries":
      return group.entries;
    case "buyins":
      return group.buyins;
    case "returns":
      return group.returns;
    case "roi":
      return group.buyins > 0 ? (group.profit / group.buyins) * 100 : 0;
    default:
      return group.profit;
  }
}

export function groupQueryRows(rows: readonly TournamentRow[], grouping: QueryGrouping, metric: QueryMetric): QueryPoint[] {
  // A date group is its calendar date, week or month (its sort value); a buy-in group its key.
  const groups = new Map<number | string, { placed: Placed; sums: QueryGroup }>();
  let lastId: number | string | undefined;
  let lastGroup: { placed: Placed; sums: QueryGroup } | undefined;
  let lastDate: string | null | undefined;
  let lastPlaced: Placed | null = null;
  for (const row of rows) {
    // An entry's accounting date alone decides its date group.
    const sameDate = grouping !== "buyin" && !!row.accountingDate && row.accountingDate === lastDate;
    const placed: Placed | null = sameDate ? lastPlaced : placeOf(row, grouping);
    lastDate = row.accountingDate;
    lastPlaced = placed;
    if (!placed) continue;
    const id = grouping === "buyin" ? placed.key : placed.order;
    // Entries of one day, week or month mostly come one after another.
    let group = id === lastId ? lastGroup : groups.get(id);
    if (!group) {
      group = { placed, sums: { buyins: 0, entries: 0, order: placed.order, profit: 0, returns: 0 } };
      groups.set(id, group);
    }
    lastId = id;
    lastGroup = group;
    const sums = group.sums;
    sums.buyins += row.baseBuyIn;
    sums.entries += 1;
    sums.profit += row.baseProfit;
    sums.returns += row.basePrizeAmount + row.baseBountiesWon;
  }
  const list = [...groups.values()];
  const withYear = grouping !== "buyin" && list.some((group) => group.placed.year !== list[0].placed.year);
  return list
    .sort((a, b) => a.sums.order - b.sums.order)
    .map(({ placed, sums }) => ({ label: withYear ? placed.dated : placed.key, value: queryMetricValue(sums, metric) }));
}

export function formatQueryMetric(metric: QueryMetric): (value: number) => string {
  if (metric === "entries") return (value) => formatNumber(value, 0);
  if (metric === "roi") return formatPercent;
  return formatBaseMoney;
}

/** The newest readable time over the entries, live ones included; null with none. */
export function entryTimeRange(rows: readonly TournamentRow[]): number | null {
  let newest: number | null = null;
  for (const row of rows) {
    const value = timeKey(entryTimeText(row));
    if (value > 0 && (newest == null || value > newest)) newest = value;
  }
  return newest;
}

export type QuickRange = "30d" | "90d" | "ytd";

/** The date bounds of a quick range, anchored on the newest entry's local date. */
export function quickRangeDates(range: QuickRange, newest: number): { startDate: string; endDate: string } {
  const end = new Date(newest);
  const endDate = localDateText(newest);
  if (range === "ytd") return { startDate: `${localDateText(newest).slice(0, 4)}-01-01`, endDate };
  const days = range === "30d" ? 30 : 90;
  const start = new Date(end.getFullYear(), end.getMonth(), end.getDate() - (days - 1), 12);
  return { startDate: localDateText(start.getTime()), endDate };
}
