import { describe, expect, it } from "vitest";
import { rowWindow, windowThreshold } from "./rowWindow";

describe("row window", () => {
  it("renders every row of a short list", () => {
    expect(rowWindow(windowThreshold, 5000, 640, 50)).toEqual({ start: 0, end: windowThreshold, before: 0, after: 0 });
  });

  it.each([
    // total, scrollTop, viewport, rowHeight -> start, end
    [10000, 0, 640, 50, 0, 23],
    [10000, 5000, 640, 50, 90, 123],
    [10000, 499_990, 640, 50, 9989, 10000],
    [10000, 9_999_999, 640, 50, 9989, 10000],
    [1000, 0, 0, 0, 0, 11],
  ])("%i rows at %i px", (total, scrollTop, viewport, rowHeight, start, end) => {
    const window = rowWindow(total, scrollTop, viewport, rowHeight);
    expect([window.start, window.end]).toEqual([start, end]);
    const height = rowHeight || 48;
    expect(window.before + (window.end - window.start) * height + window.after).toBe(total * height);
  });
});
