import { describe, expect, it } from "vitest";
import { generateRows, makeRow } from "../testRows";
import { deepDiveFigures, profitHistogram, weekdayOf, weekdayPerformance } from "./deepDive";

const withProfits = (profits: number[]) => profits.map((baseProfit) => makeRow({ baseProfit }));

describe("profit histogram", () => {
  it.each([
    [0, 0],
    [1, 5],
    [25, 5],
    [26, 6],
    [121, 11],
    [122, 12],
    [1000, 12],
  ])("%i entries give %i bins", (count, bins) => {
    const histogram = profitHistogram(withProfits(Array.from({ length: count }, (_, i) => i * 3 - 40)));
    expect(histogram).toHaveLength(bins);
    expect(histogram.reduce((sum, bin) => sum + bin.value, 0)).toBe(count);
  });

  it("labels equal profits by lower edges across a unit range", () => {
    const histogram = profitHistogram(withProfits([-10, -10, -10, -10, -10]));
    expect(histogram.map((bin) => bin.label)).toEqual(["-$10.00", "-$9.80", "-$9.60", "-$9.40", "-$9.20"]);
    expect(histogram.map((bin) => bin.value)).toEqual([5, 0, 0, 0, 0]);
  });

  it("counts the highest profit in the last bin and the only entry in the first", () => {
    const histogram = profitHistogram(withProfits([-50, 0, 10, 200]));
    expect(histogram[histogram.length - 1].value).toBe(1);
    expect(histogram[0].value).toBe(1);
    expect(profitHistogram(withProfits([42])).map((bin) => bin.value)).toEqual([1, 0, 0, 0, 0]);
  });
});

describe("weekday performance", () => {
  it.each([
    // The accounting date wins over the time texts.
    [{ accountingDate: "2024-03-10", endTime: "2024-03-13T12:00:00" }, 0],
    [{ accountingDate: null, endTime: "2024-03-13T12:00:00", startTime: "2024-03-11T12:00:00" }, 3],
    [{ accountingDate: "2024-00-10", endTime: null, startTime: "2024-03-11T12:00:00" }, 1],
    [{ accountingDate: "2024-03", endTime: null, startTime: null, lastPlayedAt: "2024-03-16T12:00:00" }, 6],
    [{ accountingDate: null, endTime: "not a time", startTime: "2024-03-11T12:00:00" }, null],
    [{ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null }, null],
  ])("%j counts for weekday %s", (fields, weekday) => {
    expect(weekdayOf(makeRow(fields))).toBe(weekday);
  });

  it("sums profit and counts per weekday against independent sums", () => {
    const rows = generateRows(300, 3);
    const { points, entries } = weekdayPerformance(rows);
    expect(points.map((p) => p.label)).toEqual(["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]);
    const sums = [0, 0, 0, 0, 0, 0, 0];
    const counts = [0, 0, 0, 0, 0, 0, 0];
    for (const row of rows) {
      const [y, m, d] = row.accountingDate!.split("-").map(Number);
      const weekday = new Date(y, m - 1, d).getDay();
      sums[weekday] += row.baseProfit;
      counts[weekday] += 1;
    }
    expect(entries).toEqual(counts);
    points.forEach((point, i) => expect(point.value).toBeCloseTo(sums[i], 6));
  });
});

describe("deep dive figures made together", () => {
  it.each([
    ["generated entries", generateRows(400, 9)],
    ["one entry", [makeRow({ baseProfit: -7 })]],
    ["no entry", []],
    ["entries without a readable day", [makeRow({ baseProfit: 3, accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null }), makeRow({ baseProfit: -9 })]],
    [
      "entries of one unreadable accounting date on different days",
      [
        makeRow({ baseProfit: 4, accountingDate: "2024-00-10", endTime: null, startTime: "2024-03-11T12:00:00" }),
        makeRow({ baseProfit: -6, accountingDate: "2024-00-10", endTime: null, startTime: "2024-03-13T12:00:00" }),
        makeRow({ baseProfit: 2, accountingDate: "2024-03-10" }),
        makeRow({ baseProfit: 5, accountingDate: "2024-03-10" }),
      ],
    ],
    [
      "an entry without accounting date whose time text starts with another's day",
      [
        makeRow({ baseProfit: 2, accountingDate: "2024-03-10" }),
        makeRow({ baseProfit: 8, accountingDate: null, endTime: "2024-03-10T23:30:00-05:00" }),
      ],
    ],
  ])("give the histogram and weekday figures of %s as made apart", (_, rows) => {
    const figures = deepDiveFigures(rows);
    expect(figures.histogram).toEqual(profitHistogram(rows));
    const points = figures.weekdays.points.map((point) => ({ ...point, value: 0 }));
    const counts = [0, 0, 0, 0, 0, 0, 0];
    for (const row of rows) {
      const weekday = weekdayOf(row);
      if (weekday == null) continue;
      points[weekday].value += row.baseProfit;
      counts[weekday] += 1;
    }
    expect(figures.weekdays).toEqual({ points, entries: counts });
  });
});
