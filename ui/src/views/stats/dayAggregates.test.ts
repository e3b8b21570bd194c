import { describe, expect, it } from "vitest";
import { generateRows, makeRow } from "../testRows";
import {
  aggregateByAccountingDay,
  bucketSeries,
  cumulativeDayPoints,
  dailyBountyPoints,
  dailyResultPoints,
  dayKpis,
  fillMissingDays,
  trackedDayCount,
} from "./dayAggregates";

const days = (...profits: [string, number][]) => profits.map(([date, profit]) => ({ date, profit }));

describe("day aggregation", () => {
  it("sums base profit per accounting day against independent sums", () => {
    const rows = generateRows(400, 7);
    const expected = new Map<string, number>();
    for (const row of rows) expected.set(row.accountingDate!, (expected.get(row.accountingDate!) ?? 0) + row.baseProfit);
    const aggregated = aggregateByAccountingDay(rows, false);
    expect(aggregated.map((d) => d.date)).toEqual([...expected.keys()].sort());
    for (const day of aggregated) expect(day.profit).toBeCloseTo(expected.get(day.date)!, 6);
  });

  it("normalises by base buy-in, leaving freerolls in money", () => {
    const rows = [
      makeRow({ accountingDate: "2024-03-09", baseBuyIn: 20, baseProfit: 50 }),
      makeRow({ accountingDate: "2024-03-09", baseBuyIn: 0, baseProfit: 3 }),
    ];
    expect(aggregateByAccountingDay(rows, true)).toEqual(days(["2024-03-09", 5.5]));
    expect(aggregateByAccountingDay(rows, false)).toEqual(days(["2024-03-09", 53]));
  });

  it("leaves out entries without any date", () => {
    const undated = makeRow({ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null });
    const byEndTime = makeRow({ accountingDate: "", endTime: "2024-02-01T10:00:00+00:00" });
    expect(aggregateByAccountingDay([undated, byEndTime], false).map((d) => d.date)).toEqual(["2024-02-01"]);
    expect(trackedDayCount([undated, byEndTime, makeRow(), makeRow()])).toBe(2);
  });
});

describe("day key figures", () => {
  it.each([
    [days(["a", 100], ["b", -40], ["c", 0]), 60, 100 / 3, 100, -40],
    [days(["a", 5], ["b", 7]), 12, 100, 7, 5],
    [days(["a", -1]), -1, 0, -1, -1],
  ])("%j", (list, total, winRate, best, worst) => {
    const kpis = dayKpis(list)!;
    expect(kpis.totalProfit).toBe(total);
    expect(kpis.winRateDays).toBeCloseTo(winRate, 9);
    expect(kpis.bestDay.profit).toBe(best);
    expect(kpis.worstDay.profit).toBe(worst);
  });

  it("has none without days", () => {
    expect(dayKpis([])).toBeNull();
  });

  it("keeps the first of equal days as best and the last as worst", () => {
    const kpis = dayKpis(days(["a", 3], ["b", 3], ["c", 3]))!;
    expect([kpis.bestDay.date, kpis.worstDay.date]).toEqual(["a", "c"]);
  });
});

describe("series", () => {
  it("accumulates day profits with full-date labels", () => {
    expect(cumulativeDayPoints(days(["2024-03-09", 10], ["2024-03-10", -4]))).toEqual([
      { label: "2024-03-09", value: 10 },
      { label: "2024-03-10", value: 6 },
    ]);
  });

  it.each([
    [days(["2024-03-09", 5], ["2024-03-12", -2]), ["03-09", "03-10", "03-11", "03-12"], [5, 0, 0, -2]],
    [days(["2024-03-09", 5]), ["03-09"], [5]],
    [days(["2024-02-28", 1], ["2024-03-01", 2]), ["02-28", "02-29", "03-01"], [1, 0, 2]],
    [days(["2024-03-30", 1], ["2024-04-01", 2]), ["03-30", "03-31", "04-01"], [1, 0, 2]],
    // Day texts that are no dates are left out wherever they stand.
    [days(["2024-03-09", 5], ["2024-03-11", 1], ["zz-bad", 7]), ["03-09", "03-10", "03-11"], [5, 0, 1]],
    [days(["", 7], ["2024-03-09", 5], ["2024-03-10", 1]), ["03-09", "03-10"], [5, 1]],
    [days(["2024-03-09", 5], ["2024-02-30", 7], ["2024-03-10", 1]), ["03-09", "03-10"], [5, 1]],
    [days(["2024-03-09", 5], ["2024-03-10T00:00", 7]), ["03-09"], [5]],
    [days(["not a date", 5], ["9999-99-99", 1]), [], []],
  ])("fills missing days of %j", (list, labels, values) => {
    const points = dailyResultPoints(fillMissingDays(list));
    expect(points.map((p) => p.label)).toEqual(labels);
    expect(points.map((p) => p.value)).toEqual(values);
  });

  // A bar and its tooltip read the category label: 12-20 of two years must not read alike.
  it.each([
    ["playing days", () => dailyResultPoints(days(["2023-12-20", -66], ["2024-12-20", -152], ["2025-12-03", 5])), ["2023-12-20", "2024-12-20", "2025-12-03"]],
    ["all days", () => dailyResultPoints(fillMissingDays(days(["2024-12-30", 1], ["2025-01-01", 2]))), ["2024-12-30", "2024-12-31", "2025-01-01"]],
    [
      "bounties",
      () => dailyBountyPoints([makeRow({ accountingDate: "2025-12-20", baseBountiesWon: 3 }), makeRow({ accountingDate: "2024-12-20", baseBountiesWon: 1 })]),
      ["2024-12-20", "2025-12-20"],
    ],
    ["days of one year", () => dailyResultPoints(days(["2024-01-01", 1], ["2024-12-31", 2])), ["01-01", "12-31"]],
  ])("labels %s with their year once they span years", (_name, points, labels) => {
    expect(points().map((p) => p.label)).toEqual(labels);
  });

  it("sums bounties per day, days without bounties at 0", () => {
    const rows = [
      makeRow({ accountingDate: "2024-03-10", baseBountiesWon: 4 }),
      makeRow({ accountingDate: "2024-03-09", baseBountiesWon: 0 }),
      makeRow({ accountingDate: "2024-03-10", baseBountiesWon: 2.5 }),
      makeRow({ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null, baseBountiesWon: 9 }),
    ];
    expect(dailyBountyPoints(rows)).toEqual([
      { label: "03-09", value: 0 },
      { label: "03-10", value: 6.5 },
    ]);
  });

  it("draws one series per bucket with at least two days, coloured in order", () => {
    const rows = [
      makeRow({ buyIn: 5, accountingDate: "2024-03-01", baseProfit: 1 }),
      makeRow({ buyIn: 5, accountingDate: "2024-03-02", baseProfit: 2 }),
      makeRow({ buyIn: 30, accountingDate: "2024-03-01", baseProfit: 4 }),
      makeRow({ buyIn: 300, accountingDate: "2024-03-01", baseProfit: -3 }),
      makeRow({ buyIn: 300, accountingDate: "2024-03-05", baseProfit: 10 }),
    ];
    const series = bucketSeries(rows, [11, 55], false);
    expect(series.map((s) => [s.label, s.color])).toEqual([
      ["<= $11", "var(--c-profit)"],
      ["> $55", "#2563eb"],
    ]);
    expect(series[1].points).toEqual([
      { label: "2024-03-01", value: -3 },
      { label: "2024-03-05", value: 7 },
    ]);
  });

  it("draws buckets beyond the seventh in ink", () => {
    const levels = [1, 2, 3, 4, 5, 6, 7, 8];
    const rows = [8.5, 8.5].map((buyIn, i) => makeRow({ buyIn, accountingDate: `2024-03-0${i + 1}` }));
    expect(bucketSeries(rows, levels, false)).toEqual([expect.objectContaining({ label: "> $8", color: "var(--c-ink)" })]);
  });
});
