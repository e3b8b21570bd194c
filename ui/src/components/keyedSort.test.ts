import { describe, expect, it } from "vitest";
import { seededRandom } from "../views/testRows";
import { sortByNumber, sortByText } from "./keyedSort";

// Items that tell their original position, with many equal keys.
const random = seededRandom(11);
const words = ["beta", "Alpha", "alpha", "ÉCLAIR", "eclair", "Zulu", "zulu", "  spaced", "", "10", "9"];
const items = Array.from({ length: 600 }, (_, at) => ({
  at,
  // Quarter steps from -5 to 5 (many equal keys), and now and then an infinity,
  // -0, or keys that differ only in their lowest bits.
  value: [Infinity, -Infinity, -0, 0.1 + 0.2, 0.3, 5e-324, -5e-324][Math.floor(random() * 60)] ?? Math.round(random() * 40) / 4 - 5,
  text: words[Math.floor(random() * words.length)],
}));
const collator = new Intl.Collator();

describe("keyed sorts", () => {
  it.each([1, -1] as const)("sorts by number like a stable comparison sort (direction %d)", (direction) => {
    const expected = [...items].sort((a, b) => direction * (a.value - b.value));
    expect(sortByNumber(items, (item) => item.value, direction)).toEqual(expected);
  });

  it.each([1, -1] as const)("sorts by text in the collator's order like a stable comparison sort (direction %d)", (direction) => {
    const expected = [...items].sort((a, b) => direction * collator.compare(a.text, b.text));
    expect(sortByText(items, (item) => item.text, collator, direction)).toEqual(expected);
  });

  it("gives texts the collator counts as equal one rank, so their rows keep their order", () => {
    const loose = new Intl.Collator(undefined, { sensitivity: "base" });
    const rows = ["b", "A", "a", "B", "á"].map((text, at) => ({ text, at }));
    expect(sortByText(rows, (row) => row.text, loose).map((row) => row.text)).toEqual(["A", "a", "á", "b", "B"]);
    expect(sortByText(rows, (row) => row.text, loose, -1).map((row) => row.text)).toEqual(["b", "B", "A", "a", "á"]);
  });

  // Lists that run in the order sorted by, or against it, with neighbours out
  // of place, runs of equal keys, and a tail in no order at all.
  const inOrder = items.map((item) => ({ ...item, value: item.at + (item.at % 7) * 3 - (item.at % 5 === 0 ? 2 : 0) }));
  const ties = items.map((item) => ({ ...item, value: Math.floor(item.at / 8) }));
  const runs: Array<[string, typeof items]> = [
    ["ascending with keys out of place", inOrder],
    ["descending with keys out of place", [...inOrder].reverse()],
    ["ascending runs of equal keys", ties],
    ["descending runs of equal keys", [...ties].reverse()],
    ["in order, then in no order", [...inOrder.slice(0, 400), ...items.slice(400)]],
    ["in order with an infinity and -0 at either end", [{ ...items[0], value: -0 }, ...inOrder.slice(1, -1), { ...items[1], value: Infinity }]],
  ];
  it.each(runs.flatMap(([name, rows]) => [1, -1].map((direction) => [name, direction as 1 | -1, rows] as const)))(
    "sorts a list %s like a stable comparison sort (direction %d)",
    (_, direction, rows) => {
      const expected = [...rows].sort((a, b) => direction * (a.value - b.value));
      expect(sortByNumber(rows, (item) => item.value, direction)).toEqual(expected);
    },
  );

  it("passes each row's position to the key and leaves the input as it was", () => {
    const rows = ["c", "a", "b"];
    const keys = [3, 1, 2];
    expect(sortByNumber(rows, (_, index) => keys[index])).toEqual(["a", "b", "c"]);
    expect(rows).toEqual(["c", "a", "b"]);
    expect(sortByNumber([], () => 0)).toEqual([]);
  });
});
