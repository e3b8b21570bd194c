import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setDisplayZone } from "../format";
import { cashFlowSeries, evSeriesRows, seriesLabels, sessionCalendarRows } from "./seriesBuilders";
import type { CashFlowEntry } from "./types";

const entry = (over: Partial<CashFlowEntry>): CashFlowEntry => ({
  startTime: null,
  endTime: null,
  lastPlayedAt: null,
  baseBuyIn: 0,
  basePrizeAmount: 0,
  baseBountiesWon: 0,
  ...over,
});

describe("seriesLabels", () => {
  it("lists every label once in first-seen order across series", () => {
    const labels = seriesLabels([
      { label: "A", color: "", points: [{ label: "x", value: 1 }, { label: "y", value: 2 }] },
      { label: "B", color: "", points: [{ label: "z", value: 1 }, { label: "x", value: 5 }, { label: "y", value: 0 }] },
    ]);
    expect(labels).toEqual(["x", "y", "z"]);
  });
});

describe("evSeriesRows", () => {
  it("keeps running sums and counts actualBb into EV when evBb is absent", () => {
    const point = (playedAt: string, handId: string, tournamentId: string, actualBb: number, evBb: number | null) => ({
      playedAt,
      handId,
      tournamentId,
      actualBb,
      evBb,
      actualChips: 0,
      evChips: null,
      wasAllIn: evBb !== null,
    });
    const rows = evSeriesRows([
      point("t1", "h1", "T", 2, 3),
      point("t2", "h2", "T", -5, null),
      // A record written without the key at all reads the same.
      { ...point("t3", "h3", "U", 1, null), evBb: undefined as unknown as null },
    ]);
    expect(rows).toEqual([
      ["t1", 2, 3, "h1", "T", 1],
      ["t2", -3, -2, "h2", "T", 0],
      ["t3", -2, -1, "h3", "U", 0],
    ]);
  });
});

describe("sessionCalendarRows", () => {
  it("orders the columns date, profit, tournaments, buy-ins, cashes, bounties", () => {
    expect(
      sessionCalendarRows([{ date: "2026-06-20", tournaments: 2, buyIns: 22, cashes: 156.5, bounties: 12.5, profit: 147 }]),
    ).toEqual([["2026-06-20", 147, 2, 22, 156.5, 12.5]]);
  });
});

describe("cashFlowSeries", () => {
  beforeEach(() => setDisplayZone("UTC"));
  afterEach(() => setDisplayZone(null));

  it("gives no series without events", () => {
    expect(cashFlowSeries([])).toEqual([]);
    // Zero amounts and entries without any readable time add nothing.
    expect(cashFlowSeries([entry({ startTime: "2026-06-21T18:00:00Z" }), entry({ baseBuyIn: 10, startTime: "nonsense" })])).toEqual([]);
  });

  it("orders events by instant, keeping entry order and buy-in, cash, bounty on ties", () => {
    const series = cashFlowSeries([
      entry({ startTime: "2026-06-21T19:00:00Z", endTime: "2026-06-21T21:30:00Z", baseBuyIn: 22, basePrizeAmount: 50, baseBountiesWon: 5 }),
      // No start time: the buy-in falls back to lastPlayedAt, as does the missing end.
      entry({ lastPlayedAt: "2026-06-21T18:15:00Z", baseBuyIn: 11, basePrizeAmount: 30 }),
      entry({ startTime: "2026-06-21T21:30:00Z", baseBuyIn: 5 }),
    ]);
    expect(series.map((s) => [s.label, s.color])).toEqual([
      ["Net", "var(--c-ink)"],
      ["Buyins", "var(--c-loss)"],
      ["Cash", "var(--c-profit)"],
      ["Bounty", "var(--c-bounty)"],
    ]);
    const [net, buyins, cash, bounty] = series;
    expect(net.points.map((p) => p.label)).toEqual(["06:15 PM", "06:15 PM", "07:00 PM", "09:30 PM", "09:30 PM", "09:30 PM"]);
    // 18:15 buy-in 11, 18:15 cash 30, 19:00 buy-in 22, 21:30 cash 50, bounty 5, then the third entry's buy-in 5.
    expect(buyins.points.map((p) => p.value)).toEqual([11, 11, 33, 33, 33, 38]);
    expect(cash.points.map((p) => p.value)).toEqual([0, 30, 30, 80, 80, 80]);
    expect(bounty.points.map((p) => p.value)).toEqual([0, 0, 0, 0, 5, 5]);
    expect(net.points.map((p) => p.value)).toEqual([-11, 19, -3, 47, 52, 47]);
  });

  it("labels events with the time of day in the display zone", () => {
    setDisplayZone("America/New_York");
    const [net] = cashFlowSeries([entry({ startTime: "2026-06-21T18:02:00+00:00", baseBuyIn: 1 })]);
    expect(net.points[0].label).toBe("02:02 PM");
  });

  it.each([
    [
      "three days, the same minute on two of them",
      ["2026-06-19T05:18:00Z", "2026-06-21T00:34:00Z", "2026-06-21T05:52:00Z", "2026-06-22T05:52:00Z"],
      ["Jun 19, 01:18 AM", "Jun 20, 08:34 PM", "Jun 21, 01:52 AM", "Jun 22, 01:52 AM"],
    ],
    ["a night past midnight in the display zone", ["2026-06-22T03:30:00Z", "2026-06-22T05:10:00Z"], ["Jun 21, 11:30 PM", "Jun 22, 01:10 AM"]],
    ["one day in the display zone, two in UTC", ["2026-06-21T23:00:00Z", "2026-06-22T01:00:00Z"], ["07:00 PM", "09:00 PM"]],
    ["across a year", ["2026-12-31T23:00:00Z", "2027-01-01T15:00:00Z"], ["Dec 31, 2026, 06:00 PM", "Jan 1, 2027, 10:00 AM"]],
  ])("labels events of %s apart, in order", (_name, starts, labels) => {
    setDisplayZone("America/New_York");
    const [net] = cashFlowSeries(starts.map((startTime) => entry({ startTime, baseBuyIn: 1 })));
    expect(net.points.map((p) => p.label)).toEqual(labels);
  });
});
