import { describe, expect, it } from "vitest";
import {
  activeBuyInPreset,
  buyInBucketPresets,
  buyInPresets,
  describeBuyInPreset,
  formatBuyInUnits,
  matchesBuyInPreset,
  normalizeBuyInLevels,
} from "./buyInPresets";

const defaults = [11, 55, 162, 215, 530, 1050];

describe("buy-in levels and presets", () => {
  it.each([
    [undefined, defaults],
    [null, defaults],
    [[], []],
    [[55, 11, 0, -5, 55, 162.5], [11, 55, 162.5]],
    [[Number.NaN, Number.POSITIVE_INFINITY, 3], [3]],
  ])("normalises %j to %j", (levels, expected) => {
    expect(normalizeBuyInLevels(levels as number[] | null | undefined)).toEqual(expected);
  });

  it("builds ranges and upper bounds in order, with plain-number keys", () => {
    const presets = buyInPresets([11, 55, 162.5]);
    expect(presets.map((p) => [p.key, p.label])).toEqual([
      ["all", "All Levels"],
      ["normalized", "Normalized BI"],
      ["le-11", "<= $11"],
      ["11-55", "$11 to $55"],
      ["le-55", "<= $55"],
      ["55-162.5", "$55 to $162.5"],
      ["le-162.5", "<= $162.5"],
      ["gt-162.5", "> $162.5"],
    ]);
    expect(buyInPresets(defaults)).toHaveLength(14);
    expect(buyInPresets(defaults).map((p) => p.label)).toContain("$530 to $1,050");
  });

  it("gives two presets and one bucket without levels", () => {
    expect(buyInPresets([]).map((p) => p.key)).toEqual(["all", "normalized"]);
    expect(buyInBucketPresets([]).map((p) => [p.key, p.label])).toEqual([["bucket-all", "All"]]);
  });

  it("builds disjoint buckets", () => {
    const buckets = buyInBucketPresets(defaults);
    expect(buckets.map((b) => b.key)).toEqual([
      "bucket-le-11",
      "bucket-11-55",
      "bucket-55-162",
      "bucket-162-215",
      "bucket-215-530",
      "bucket-530-1050",
      "bucket-gt-1050",
    ]);
    for (const buyIn of [0, 11, 11.01, 55, 1050, 1050.01, 5000]) {
      expect(buckets.filter((b) => matchesBuyInPreset({ buyIn }, b))).toHaveLength(1);
    }
  });

  it("puts a buy-in equal to a level in the range ending there", () => {
    const presets = buyInPresets(defaults);
    const holding = (buyIn: number) => presets.filter((p) => matchesBuyInPreset({ buyIn }, p)).map((p) => p.label);
    expect(holding(55)).toEqual([
      "All Levels",
      "Normalized BI",
      "$11 to $55",
      "<= $55",
      "<= $162",
      "<= $215",
      "<= $530",
      "<= $1,050",
    ]);
    expect(holding(1050.01)).toEqual(["All Levels", "Normalized BI", "> $1,050"]);
  });

  it("falls back to the first preset while the selected key is missing", () => {
    expect(activeBuyInPreset(buyInPresets([11, 55]), "55-162").key).toBe("all");
    expect(activeBuyInPreset(buyInPresets([11, 55, 162]), "55-162").label).toBe("$55 to $162");
  });

  it.each([
    ["normalized", "Showing all tournaments normalized to buy-in units."],
    ["all", "Showing all historical buy-in levels."],
    ["le-11", "Showing $11.00 buy-ins and below."],
    ["gt-1050", "Showing buy-ins above $1,050."],
    ["530-1050", "Showing buy-ins above $530 and up to $1,050."],
  ])("describes %s", (key, text) => {
    expect(describeBuyInPreset(activeBuyInPreset(buyInPresets(defaults), key))).toBe(text);
  });

  it.each([
    [1.5, "+1.5 BI"],
    [-0.25, "-0.25 BI"],
    [0, "+0 BI"],
    [2.345, "+2.35 BI"],
  ])("formats %d buy-in units as %s", (value, text) => {
    expect(formatBuyInUnits(value)).toBe(text);
  });
});
