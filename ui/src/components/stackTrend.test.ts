import { describe, expect, it } from "vitest";
import { stackTrend } from "./stackTrend";

describe("stack trend", () => {
  it.each([
    [[], "flat"],
    [[{ bb: 20 }], "flat"],
    [[{ bb: 30 }, { bb: 12 }, { bb: 15 }], "up"],
    [[{ bb: 15 }, { bb: 12 }], "down"],
    [[{ bb: 12 }, { bb: 12 }], "flat"],
    [[{ bb: 5 }, { bb: null as unknown as number }], "down"],
  ])("%j is %s", (history, trend) => {
    expect(stackTrend(history)).toBe(trend);
  });

  it("is flat without a history", () => {
    expect(stackTrend(undefined)).toBe("flat");
  });
});
