import { describe, expect, it } from "vitest";
import { rowWindow } from "../../components/rowWindow";
import { windowParts, type WindowPart } from "./adjustWindow";

const rowsOf = (parts: WindowPart[]) => parts.flatMap((part) => ("row" in part ? [part.row] : []));
const blankHeight = (parts: WindowPart[]) => parts.reduce((sum, part) => sum + ("blank" in part ? part.blank : 0), 0);

describe("the Adjust table's rendered rows", () => {
  it.each([
    // total, window start, end, pinned -> rows rendered
    [5, 0, 5, null, [0, 1, 2, 3, 4]],
    [100, 0, 20, 3, [...Array(20).keys()]],
    [100, 0, 20, 70, [...Array(20).keys(), 70]],
    [100, 40, 60, 7, [7, ...Array.from({ length: 20 }, (_, i) => 40 + i)]],
    [100, 80, 100, null, Array.from({ length: 20 }, (_, i) => 80 + i)],
    [100, 0, 20, 250, [...Array(20).keys()]],
  ])("%i rows, window %i-%i, selected %s", (total, start, end, pinned, rows) => {
    const height = 50;
    const window = { start, end, before: start * height, after: (total - end) * height };
    const parts = windowParts(total, window, pinned, height);
    expect(rowsOf(parts)).toEqual(rows);
    // The blank rows stand for exactly the rows left out, so the scroll box keeps its height.
    expect(blankHeight(parts)).toBe((total - rows.length) * height);
    // Each row is the same even or odd child of the body as when every row is rendered.
    parts.forEach((part, at) => {
      if ("row" in part) expect(at % 2).toBe(part.row % 2);
    });
  });

  it("renders only the rows near the viewport of a full page", () => {
    const window = rowWindow(250, 0, 430, 0, 10, 0);
    expect(rowsOf(windowParts(250, window, null, 0)).length).toBeLessThan(25);
  });
});
