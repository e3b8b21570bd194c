import { describe, expect, it } from "vitest";
import { generateRows, makeRow } from "../../testRows";
import {
  entryTimeRange,
  filterQueryRows,
  formatQueryMetric,
  groupQueryRows,
  parseOptionalNumber,
  prepareSearchTexts,
  queryGroupKey,
  queryGroupsSpanYears,
  querySummary,
  queryTimelinePoints,
  quickRangeDates,
  tokenizeQuery,
  validateQuery,
  type QueryFilters,
} from "./queryModel";

const none: QueryFilters = { startDate: "", endDate: "", minBuyIn: "", maxBuyIn: "", search: "", searchMode: "and" };
const ids = (list: readonly { tournamentId: string }[]) => list.map((r) => r.tournamentId);

describe("query validation", () => {
  it.each([
    [{ startDate: "2024-03-10", endDate: "2024-03-09", minBuyIn: "50", maxBuyIn: "20" }, "Start date must be on or before end date."],
    [{ minBuyIn: "50", maxBuyIn: "20" }, "Minimum buy-in must be less than or equal to maximum buy-in."],
    [{ minBuyIn: "abc", maxBuyIn: "20" }, null],
    [{ startDate: "2024-03-10", endDate: "2024-03-10", minBuyIn: "11", maxBuyIn: "11" }, null],
    [{ startDate: "2024-03-10" }, null],
  ])("%j gives %j", (fields, message) => {
    expect(validateQuery({ ...none, ...fields })).toBe(message);
  });

  it.each([
    ["", null],
    ["   ", null],
    [" 12.5 ", 12.5],
    ["1,000", null],
    ["abc", null],
    ["Infinity", null],
    ["0", 0],
  ])("reads the bound %j as %j", (text, value) => {
    expect(parseOptionalNumber(text)).toBe(value);
  });
});

describe("query search tokens", () => {
  it.each([
    ['turbo "Bounty Builder"', ["turbo", "bounty builder"]],
    ['a " " b', ["a", "b"]],
    ['"lone quote', ['"lone', "quote"]],
    ["  MIXED   Case ", ["mixed", "case"]],
    ["", []],
  ])("%j", (text, tokens) => {
    expect(tokenizeQuery(text)).toEqual(tokens);
  });
});

describe("query filter", () => {
  const rows = [
    makeRow({ tournamentId: "1", name: "Turbo Bounty Builder", buyIn: 11, accountingDate: "2024-03-09" }),
    makeRow({ tournamentId: "2", name: "Turbo Classic", buyIn: 22, accountingDate: "2024-03-10" }),
    makeRow({ tournamentId: "3", name: "Bounty Builder", buyIn: 11, accountingDate: "2024-03-11" }),
    makeRow({ tournamentId: "4", name: "Sunday Million", buyIn: 109, accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null }),
    makeRow({ tournamentId: "5", name: "Turbo Live", buyIn: 11, status: "Live", accountingDate: "2024-03-10" }),
    makeRow({ tournamentId: "77", name: "Hot", buyIn: 5.5, accountingDate: "2024-03-12" }),
  ];

  it.each([
    [{}, ["1", "2", "3", "4", "77"]],
    [{ minBuyIn: "11", maxBuyIn: "11" }, ["1", "3"]],
    [{ minBuyIn: "abc" }, ["1", "2", "3", "4", "77"]],
    [{ maxBuyIn: "22" }, ["1", "2", "3", "77"]],
    [{ startDate: "2024-03-10" }, ["2", "3", "77"]],
    [{ endDate: "2024-03-10" }, ["1", "2"]],
    [{ startDate: "2024-03-10", endDate: "2024-03-10" }, ["2"]],
    [{ search: 'turbo "Bounty Builder"' }, ["1"]],
    [{ search: 'turbo "Bounty Builder"', searchMode: "or" }, ["1", "2", "3"]],
    [{ search: '"hot 77"' }, ["77"]],
    [{ search: "live" }, []],
    [{ search: "1" }, ["1"]],
  ] as const)("%j keeps %j", (fields, expected) => {
    expect(ids(filterQueryRows(rows, { ...none, ...fields }))).toEqual(expected);
  });

  it("searches the same with search texts made ahead in steps as made on demand", () => {
    const prepared = generateRows(700, 3);
    const fresh = structuredClone(prepared);
    // Stops at the first check, then goes on from where it stopped to the end.
    expect(prepareSearchTexts(prepared, () => false)).toBe(false);
    expect(prepareSearchTexts(prepared, () => true)).toBe(true);
    expect(prepareSearchTexts(prepared, () => false)).toBe(true);
    for (const search of ["turbo", "bounty builder", '"sunday million"', "1"]) {
      for (const searchMode of ["and", "or"] as const) {
        const filters = { ...none, search, searchMode };
        expect(ids(filterQueryRows(prepared, filters))).toEqual(ids(filterQueryRows(fresh, filters)));
      }
    }
  });
});

describe("query figures", () => {
  it("summarises against independent sums", () => {
    const rows = generateRows(500, 5).filter((row) => row.status !== "Live");
    let buyIns = 0;
    let profit = 0;
    for (const row of rows) {
      buyIns += row.baseBuyIn;
      profit += row.baseProfit;
    }
    const summary = querySummary(rows);
    expect(summary.entries).toBe(rows.length);
    expect(summary.profit).toBeCloseTo(profit, 6);
    expect(summary.roi).toBeCloseTo((profit / buyIns) * 100, 6);
    expect(summary.avgBuyIn).toBeCloseTo(buyIns / rows.length, 6);
  });

  it("reads 0 ROI and average without buy-ins or entries", () => {
    expect(querySummary([])).toEqual({ entries: 0, profit: 0, roi: 0, avgBuyIn: 0 });
    expect(querySummary([makeRow({ baseBuyIn: 0, baseProfit: 0 })]).roi).toBe(0);
  });

  it("accumulates the timeline in time order, one point per day ending on the total", () => {
    const rows = [
      makeRow({ tournamentId: "b", accountingDate: "2024-03-10", endTime: "2024-03-10T20:00:00Z", baseProfit: 5 }),
      makeRow({ tournamentId: "a", accountingDate: "2024-03-09", endTime: "2024-03-09T20:00:00Z", baseProfit: -2 }),
      makeRow({ tournamentId: "c", accountingDate: "2024-03-10", endTime: "2024-03-10T21:00:00Z", baseProfit: 10 }),
      makeRow({ tournamentId: "x", accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null, baseProfit: 1 }),
    ];
    expect(queryTimelinePoints(rows)).toEqual([
      { label: "x", value: 1 },
      { label: "2024-03-09", value: -1 },
      { label: "2024-03-10", value: 14 },
    ]);
  });
});

describe("query grouping", () => {
  const dated = (accountingDate: string, fields = {}) => makeRow({ accountingDate, ...fields });

  it("groups a Sunday-to-Saturday week and starts the next on Sunday", () => {
    const rows = ["2024-03-17", "2024-03-10", "2024-03-11", "2024-03-16"].map((d) => dated(d, { baseProfit: 1 }));
    const points = groupQueryRows(rows, "week", "entries");
    expect(points).toHaveLength(2);
    expect(points[0].label.startsWith("Week of ")).toBe(true);
    expect(points[0].label).toBe(`Week of ${new Date(2024, 2, 10).toLocaleDateString(undefined, { month: "short", day: "numeric" })}`);
    expect(points.map((p) => p.value)).toEqual([3, 1]);
  });

  it.each([
    ["day", { accountingDate: "2024-03-05" }, new Date(2024, 2, 5).toLocaleDateString(undefined, { month: "short", day: "numeric" }), new Date(2024, 2, 5).getTime()],
    ["month", { accountingDate: "2024-03-05" }, new Date(2024, 2, 1).toLocaleDateString(undefined, { month: "short", year: "numeric" }), new Date(2024, 2, 1).getTime()],
    ["buyin", { buyIn: 162, currency: "EUR" }, "€162", 162],
    ["day", { accountingDate: null, endTime: "2024-03-05T15:00:00", startTime: null }, new Date(2024, 2, 5).toLocaleDateString(undefined, { month: "short", day: "numeric" }), new Date(2024, 2, 5).getTime()],
  ] as const)("keys %s of %j", (grouping, fields, key, order) => {
    expect(queryGroupKey(makeRow(fields), grouping)).toEqual({ key, order });
  });

  // Each case: accounting dates with their profits, the grouping, and the groups it gives.
  it.each([
    [
      "one bar per calendar date over three years",
      [["2023-12-20", -66], ["2024-12-20", -152], ["2025-12-20", 3428.69], ["2024-12-20", 2]],
      "day",
      [["Dec 20, 2023", -66], ["Dec 20, 2024", -150], ["Dec 20, 2025", 3428.69]],
    ],
    ["the year on every day once two years meet", [["2024-01-01", 1], ["2023-12-31", 2]], "day", [["Dec 31, 2023", 2], ["Jan 1, 2024", 1]]],
    ["no year within one year", [["2024-12-21", 1], ["2024-12-20", 2], ["2024-12-21", 4]], "day", [["Dec 20", 2], ["Dec 21", 5]]],
    ["one bar per week over years", [["2019-03-10", 1], ["2024-03-12", 2], ["2024-03-10", 4]], "week", [["Week of Mar 10, 2019", 1], ["Week of Mar 10, 2024", 6]]],
    // The week of 2024-01-02 begins on Sunday 2023-12-31: its one year is that Sunday's.
    ["no year on weeks that begin in one year", [["2024-01-02", 1], ["2023-12-31", 2]], "week", [["Week of Dec 31", 3]]],
    ["months as ever", [["2023-12-20", 1], ["2024-12-20", 2]], "month", [["Dec 2023", 1], ["Dec 2024", 2]]],
  ] as const)("%s", (_name, entries, grouping, groups) => {
    const rows = entries.map(([date, profit]) => dated(date, { baseProfit: profit }));
    expect(groupQueryRows(rows, grouping, "profit")).toEqual(groups.map(([label, value]) => ({ label, value })));
    // A bar's label is the key that picks its entries in the table.
    const withYear = queryGroupsSpanYears(rows, grouping);
    for (const [label, value] of groups) {
      const picked = rows.filter((row) => queryGroupKey(row, grouping, withYear)?.key === label);
      expect(picked.reduce((sum, row) => sum + row.baseProfit, 0), label).toBeCloseTo(value, 9);
    }
  });

  it("leaves entries without a readable date out of date groups only", () => {
    const undated = makeRow({ accountingDate: "bad", endTime: "never", buyIn: 11 });
    expect(queryGroupKey(undated, "day")).toBeNull();
    expect(groupQueryRows([undated], "month", "entries")).toEqual([]);
    expect(groupQueryRows([undated], "buyin", "entries")).toEqual([{ label: "$11.00", value: 1 }]);
  });

  it.each([
    ["profit", [-5, 30]],
    ["entries", [2, 1]],
    ["buyins", [15, 0]],
    ["returns", [10, 30]],
    ["roi", [(-5 / 15) * 100, 0]],
  ] as const)("orders groups and measures %s", (metric, values) => {
    const rows = [
      makeRow({ buyIn: 0, baseBuyIn: 0, basePrizeAmount: 30, baseBountiesWon: 0, baseProfit: 30 }),
      makeRow({ buyIn: 10, baseBuyIn: 10, basePrizeAmount: 0, baseBountiesWon: 10, baseProfit: 0 }),
      makeRow({ buyIn: 5, baseBuyIn: 5, basePrizeAmount: 0, baseBountiesWon: 0, baseProfit: -5 }),
    ];
    // Buy-in groups order by buy-in: $5.00 and $10.00 are apart, so group by day after merging them.
    const byBuyIn = groupQueryRows(rows, "buyin", metric);
    expect(byBuyIn.map((p) => p.label)).toEqual(["$0.00", "$5.00", "$10.00"]);
    const merged = groupQueryRows(
      rows.map((row, i) => ({ ...row, accountingDate: i === 0 ? "2024-03-12" : "2024-03-11" })),
      "day",
      metric,
    );
    merged.forEach((point, i) => expect(point.value).toBeCloseTo(values[i], 9));
  });

  it.each([
    ["entries", 1234, "1,234"],
    ["roi", 0, "+0.0%"],
    ["profit", -12.5, "-$12.50"],
  ] as const)("formats %s", (metric, value, text) => {
    expect(formatQueryMetric(metric)(value)).toBe(text);
  });
});

describe("query figures of the unfiltered result", () => {
  it("are the figures of the same entries in a list of their own", () => {
    const rows = generateRows(600, 12, 5);
    // Live entries among the finished ones shift every later entry's place in the result.
    for (const at of [0, 3, 250]) rows[at] = { ...rows[at], status: "Live" };
    rows[7] = { ...rows[7], endTime: null, startTime: "not a time", lastPlayedAt: null };
    const all = filterQueryRows(rows, none);
    expect(all).toEqual(rows.filter((row) => row.status !== "Live"));
    expect(querySummary(all)).toEqual(querySummary([...all]));
    expect(queryTimelinePoints(all)).toEqual(queryTimelinePoints([...all]));
  });
});

describe("query figures against an entry-by-entry reading", () => {
  // Entries in no time order, days interleaved, some without accounting date
  // or without any time, so that equal days and labels are met apart.
  const rows = [
    ...generateRows(300, 17, 20).sort((a, b) => (a.tournamentId.slice(-2) < b.tournamentId.slice(-2) ? -1 : 1)),
    makeRow({ tournamentId: "nodate1", accountingDate: null, endTime: "2024-03-12T23:00:00Z", baseProfit: 4 }),
    makeRow({ tournamentId: "nodate2", accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null, baseProfit: -2 }),
    makeRow({ tournamentId: "short", accountingDate: "2024-3-1", endTime: "2024-03-01T10:00:00Z", baseProfit: 1 }),
  ];

  it.each(["day", "week", "month", "buyin"] as const)("groups by %s as entry-by-entry sums do", (grouping) => {
    const sums = new Map<string, { order: number; profit: number }>();
    for (const row of rows) {
      const placed = queryGroupKey(row, grouping);
      if (!placed) continue;
      const sum = sums.get(placed.key) ?? { order: placed.order, profit: 0 };
      sum.profit += row.baseProfit;
      sums.set(placed.key, sum);
    }
    const expected = [...sums].sort((a, b) => a[1].order - b[1].order).map(([label, sum]) => ({ label, value: sum.profit }));
    expect(groupQueryRows(rows, grouping, "profit")).toEqual(expected);
  });

  // The unfiltered result reads what was kept of each entry when it was picked.
  it.each([
    ["the entries", (list: typeof rows) => list],
    ["their unfiltered result", (list: typeof rows) => filterQueryRows(list, none)],
  ])("runs the timeline of %s in time order, one point per label holding the sum after its last entry", (_, pick) => {
    const time = (row: (typeof rows)[number]) => Date.parse(row.endTime || row.startTime || row.lastPlayedAt || "") || 0;
    const picked = pick(rows);
    const ordered = picked.map((row, at) => ({ row, at })).sort((a, b) => time(a.row) - time(b.row) || a.at - b.at);
    const points: { label: string; value: number }[] = [];
    let running = 0;
    for (const { row } of ordered) {
      running += row.baseProfit;
      const label = row.accountingDate || (row.endTime || row.startTime || row.lastPlayedAt || "").slice(0, 10) || row.tournamentId;
      const point = points.find((p) => p.label === label);
      if (point) point.value = running;
      else points.push({ label, value: running });
    }
    expect(queryTimelinePoints(picked)).toEqual(points);
  });
});

describe("quick ranges", () => {
  it.each([
    ["30d", "2024-03-02", "2024-03-31"],
    ["90d", "2024-01-02", "2024-03-31"],
    ["ytd", "2024-01-01", "2024-03-31"],
  ] as const)("%s from 2024-03-31", (range, startDate, endDate) => {
    expect(quickRangeDates(range, new Date(2024, 2, 31, 23, 30).getTime())).toEqual({ startDate, endDate });
  });

  it("anchors on the newest readable time, live entries included", () => {
    const rows = [
      makeRow({ endTime: "2024-03-01T10:00:00Z" }),
      makeRow({ status: "Live", endTime: null, startTime: "2024-03-05T10:00:00Z" }),
      makeRow({ endTime: "garbage", startTime: null }),
    ];
    expect(entryTimeRange(rows)).toBe(Date.parse("2024-03-05T10:00:00Z"));
    expect(entryTimeRange([makeRow({ endTime: null, startTime: null, lastPlayedAt: null })])).toBeNull();
  });
});
