import { describe, expect, it } from "vitest";
import { accountingDateOf } from "../../format";
import { generateRows, makeRow } from "../testRows";
import {
  dayBackground,
  dayFigures,
  groupByAccountingDay,
  dayTone,
  layoutFromStorage,
  monthCells,
  monthSummaryText,
  monthTotals,
  profitScale,
  referenceMonth,
  stepMonth,
} from "./calendarModel";

const session = (date: string, profit: number) => ({ date, tournaments: 1, buyIns: 10, cashes: 0, bounties: 0, profit });

describe("month calendar", () => {
  it.each([
    ["heatmap", "heatmap"],
    ["HEATMAP", "month"],
    ["month", "month"],
    [null, "month"],
  ])("stored layout %j starts %s", (stored, layout) => {
    expect(layoutFromStorage(stored)).toBe(layout);
  });

  it("opens on the latest session's month, else the current month", () => {
    expect(referenceMonth([session("2024-02-01", 1), session("2024-11-30", 1), session("", 1)], new Date(2020, 5, 1))).toEqual({ year: 2024, month: 10 });
    expect(referenceMonth([], new Date(2020, 5, 1))).toEqual({ year: 2020, month: 5 });
  });

  it.each([
    [{ year: 2024, month: 10 }, 1, { year: 2024, month: 11 }],
    [{ year: 2024, month: 11 }, 1, { year: 2025, month: 0 }],
    [{ year: 2025, month: 0 }, -1, { year: 2024, month: 11 }],
    [{ year: 2024, month: 5 }, -18, { year: 2022, month: 11 }],
  ])("steps %j by %i", (from, step, to) => {
    expect(stepMonth(from, step)).toEqual(to);
  });

  it.each([
    // 2026-08-01 is a Saturday; February 2026 starts on a Sunday with 28 days.
    [2026, 7, 6, 42],
    [2026, 1, 0, 28],
    [2024, 1, 4, 35],
  ])("lays out %i-%i with %i leading blanks in %i cells", (year, month, leading, total) => {
    const cells = monthCells({ year, month });
    expect(cells).toHaveLength(total);
    expect(cells.findIndex((c) => c !== null)).toBe(leading);
    expect(cells[leading]).toBe(`${year}-${String(month + 1).padStart(2, "0")}-01`);
  });

  it("scales colours by the largest absolute profit, at least 1", () => {
    const sessions = [session("a", 10), session("b", -40), session("c", 0)];
    const scale = profitScale(sessions);
    expect(scale).toBe(40);
    expect(dayBackground(-40, scale)).toBe("color-mix(in srgb, var(--c-loss) 78%, var(--c-surface-inner))");
    expect(dayBackground(10, scale)).toBe("color-mix(in srgb, var(--c-profit) 33%, var(--c-surface-inner))");
    expect(dayBackground(0, scale)).toBe("color-mix(in srgb, var(--c-bounty) 42%, var(--c-surface-inner))");
    expect([dayTone(10), dayTone(-40), dayTone(0)]).toEqual(["win", "loss", "even"]);
    expect(profitScale([session("a", 0.5), session("b", -1)])).toBe(1);
    expect(profitScale([])).toBe(1);
  });

  it("totals the shown month's session days", () => {
    const cells = monthCells({ year: 2024, month: 2 });
    const byDate = new Map([session("2024-03-01", -20), session("2024-03-15", 7.5), session("2024-04-01", 100)].map((s) => [s.date, s]));
    expect(monthTotals(cells, byDate)).toEqual({ net: -12.5, days: 2 });
  });

  it.each([
    [-12.5, 2, "-12.50 · 2 days"],
    [30, 1, "+30.00 · 1 day"],
    [1234.5, 3, "+1,234.5 · 3 days"],
    [0, 0, "no sessions"],
  ])("month line of %d over %i days", (net, days, text) => {
    expect(monthSummaryText(net, days)).toBe(text);
  });
});

describe("day figures", () => {
  it("computes ROI, ITM and best return", () => {
    const entries = [
      makeRow({ basePrizeAmount: 0, baseBountiesWon: 0 }),
      makeRow({ basePrizeAmount: 30, baseBountiesWon: 5 }),
      makeRow({ basePrizeAmount: 0, baseBountiesWon: 2 }),
      makeRow({ basePrizeAmount: 0, baseBountiesWon: 0 }),
    ];
    expect(dayFigures({ profit: 25, buyIns: 50 }, entries)).toEqual({ roi: 50, itm: 50, best: 35 });
  });

  it("reads 0 without buy-ins, entries or returns", () => {
    expect(dayFigures({ profit: 5, buyIns: 0 }, [])).toEqual({ roi: 0, itm: 0, best: 0 });
    expect(dayFigures({ profit: -10, buyIns: 10 }, [makeRow({ basePrizeAmount: 0, baseBountiesWon: 0 })])).toEqual({ roi: -100, itm: 0, best: 0 });
  });
});

describe("entries by accounting day", () => {
  it("holds for each day what filtering the entries by that day gives", () => {
    const rows = [
      ...generateRows(150, 5, 12),
      makeRow({ accountingDate: null, endTime: "2024-03-20T23:30:00Z" }),
      makeRow({ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null }),
    ];
    const days = groupByAccountingDay(rows);
    const dates = new Set(rows.map(accountingDateOf));
    expect([...days.keys()].sort()).toEqual([...dates].sort());
    for (const date of dates) expect(days.get(date)).toEqual(rows.filter((row) => accountingDateOf(row) === date));
    expect(days.get("2024-03-20")).toContain(rows[150]);
  });
});
