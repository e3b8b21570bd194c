// Axis labels as the real chart library lays them out: no two ticks may read alike.
import { afterEach, describe, expect, it } from "vitest";
import { formatZoneTimeLabel, labelDateFor, setDisplayZone } from "../format";
import { buildEvOption } from "./SessionEvGraph";
import { buildChipOption, chipAxisLabel, type ChipRow } from "./TournamentChipGraph";
import { axisLabels } from "./testing/axisLabels";
import { defaultChartTheme } from "./theme";
import type { EvRow } from "./types";

afterEach(() => setDisplayZone(null));

const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;
const start = Date.parse("2026-06-21T16:52:10Z");

// n points over the span, their values going up and down between low and high.
function points(span: number, n: number, low: number, high: number): [string, number][] {
  return Array.from({ length: n }, (_, i) => [
    new Date(start + Math.round((span * i) / (n - 1))).toISOString(),
    Math.round(low + ((high - low) * ((i * 7) % n)) / (n - 1)),
  ]);
}
const chipRows = (span: number, low: number, high: number, n = 40): ChipRow[] =>
  points(span, n, low, high).map(([t, chips], i) => [t, chips, chips / 100, `h${i}`]);
const evRows = (span: number): EvRow[] => points(span, 40, -30, 30).map(([t, bb], i) => [t, bb, bb / 2, `h${i}`, "T1", 0]);

const distinct = (labels: string[]) => new Set(labels).size === labels.length;
const dated = /^[A-Z][a-z]{2} \d{1,2}\b/;

describe("chip axis labels", () => {
  it.each([
    // The stack that read "10.0K" on every tick.
    [10_000, 10_080, [10_000, 10_020, 10_040], ["10.00K", "10.02K", "10.04K"]],
    [9_000, 11_000, [9_000, 9_500, 10_000], ["9.0K", "9.5K", "10.0K"]],
    [0, 5_000, [0, 999, 1_000, 2_500], ["0", "999", "1.0K", "2.5K"]],
    [990_000, 1_040_000, [990_000, 1_000_000, 1_010_000], ["990.0K", "1.00M", "1.01M"]],
    [0, 5_000_000, [1_000_000, 2_000_000], ["1.0M", "2.0M"]],
    [-5_000, 0, [-2_500], ["-2.5K"]],
    // Zoomed in further than the whole history's step: the tick's own digits.
    [0, 3_000_000, [2_400_000, 2_420_000], ["2.4M", "2.42M"]],
    [10_000, 10_001, [10_000, 10_001], ["10.000K", "10.001K"]],
  ])("from %d to %d label %j as %j", (low, high, values, texts) => {
    const label = chipAxisLabel(low, high);
    expect(values.map(label)).toEqual(texts);
  });
});

describe("time labels", () => {
  it.each([
    ["UTC", "2026-06-21T00:10:00Z", "2026-06-21T23:50:00Z", "none"],
    ["UTC", "2026-06-21T23:50:00Z", "2026-06-22T00:10:00Z", "day"],
    // One day in New York, two in UTC, and the other way round.
    ["America/New_York", "2026-06-21T23:00:00Z", "2026-06-22T01:00:00Z", "none"],
    ["America/New_York", "2026-06-22T03:30:00Z", "2026-06-22T05:10:00Z", "day"],
    ["UTC", "2026-12-31T23:00:00Z", "2027-01-01T01:00:00Z", "year"],
  ])("in %s from %s to %s show the date: %s", (zone, first, last, expected) => {
    setDisplayZone(zone);
    expect(labelDateFor(Date.parse(first), Date.parse(last))).toBe(expected);
  });

  it.each([
    ["2026-06-21T16:52:00Z", "none", "12:52 PM"],
    ["2026-06-21T16:52:30Z", "none", "12:52:30 PM"],
    ["2026-06-21T16:52:30.250Z", "none", "12:52:30.250 PM"],
    ["2026-06-21T04:00:00Z", "none", "12:00 AM"],
    ["2026-06-21T04:00:00Z", "day", "Jun 21"],
    ["2026-06-21T16:52:00Z", "day", "Jun 21, 12:52 PM"],
    ["2026-06-21T16:52:00Z", "year", "Jun 21, 2026, 12:52 PM"],
  ] as const)("%s with the date %s reads %s in New York", (text, date, expected) => {
    setDisplayZone("America/New_York");
    expect(formatZoneTimeLabel(Date.parse(text), date)).toBe(expected);
  });

  it("cuts labels at the minute when asked", () => {
    setDisplayZone("UTC");
    expect(formatZoneTimeLabel(Date.parse("2026-06-21T16:52:30Z"), "day", "minute")).toBe("Jun 21, 04:52 PM");
    expect(formatZoneTimeLabel(Date.parse("2026-06-21T00:00:00Z"), "day", "minute")).toBe("Jun 21, 12:00 AM");
    expect(formatZoneTimeLabel(Number.NaN, "none")).toBe("");
  });
});

describe("laid-out axes", () => {
  // The machine's zone is UTC; New York puts the display zone beside it.
  const zones = ["UTC", "America/New_York"];
  const spans: [string, number, boolean][] = [
    ["five seconds", 5_000, false],
    ["three minutes", 3 * minute, false],
    ["forty minutes", 40 * minute, false],
    ["an afternoon", 5 * hour, false],
    ["a night past midnight", 26 * hour, true],
    ["three days", 3 * day, true],
    ["three weeks", 21 * day, true],
    ["more than a year", 400 * day, true],
    ["three years", 3 * 365 * day, true],
  ];

  describe.each(zones)("in %s", (zone) => {
    it.each(spans)("time axes over %s never repeat a label", (_name, span, crossesDays) => {
      setDisplayZone(zone);
      for (const option of [buildChipOption(defaultChartTheme, chipRows(span, 5_000, 9_000)), buildEvOption(defaultChartTheme, evRows(span))]) {
        const labels = axisLabels(option, "xAxis");
        expect(labels.length).toBeGreaterThanOrEqual(2);
        expect(distinct(labels), labels.join(" | ")).toBe(true);
        if (crossesDays) expect(labels.every((label) => dated.test(label)), labels.join(" | ")).toBe(true);
      }
    });
  });

  it.each([
    [10_000, 10_080],
    [9_000, 11_000],
    [500, 900],
    [1, 2],
    [990_000, 1_040_000],
    [1_200_000, 1_300_000],
  ])("the chip axis from %d to %d never repeats a label", (low, high) => {
    const labels = axisLabels(buildChipOption(defaultChartTheme, chipRows(3 * minute, low, high)), "yAxis");
    expect(labels.length).toBeGreaterThanOrEqual(2);
    expect(distinct(labels), labels.join(" | ")).toBe(true);
  });

  it.each([
    [40, 40.5],
    [10, 12],
    [0, 100],
  ])("a chip chart zoomed to %s–%s percent never repeats a label", (from, to) => {
    setDisplayZone("UTC");
    const option = buildChipOption(defaultChartTheme, chipRows(6 * hour, 1_000, 3_000_000, 2_000));
    const zoomed = { ...option, dataZoom: option.dataZoom.map((zoom) => ({ ...zoom, start: from, end: to })) };
    for (const axis of ["xAxis", "yAxis"] as const) {
      const labels = axisLabels(zoomed, axis);
      expect(labels.length).toBeGreaterThanOrEqual(2);
      expect(distinct(labels), labels.join(" | ")).toBe(true);
    }
  });
});
