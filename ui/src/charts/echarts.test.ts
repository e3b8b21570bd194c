import { graphic } from "echarts/core";
import { describe, expect, it } from "vitest";
import "./echarts";

// The decal's own drawing flag, as the drawing library keeps it.
const needsRedraw = (el: { __dirty: number }) => (el.__dirty & 1) === 1;

describe("decal redraws", () => {
  it("marks a decal for redrawing only when its shape changed", () => {
    const bar = new graphic.Rect({ shape: { x: 0, y: 0, width: 4, height: 20 } });
    bar.useStyle({ fill: "#1ca8a2", decal: { image: "pattern", repeat: "repeat" } as never });
    bar.update();
    const decal = bar.getDecalElement() as unknown as { __dirty: number; style: { fill: unknown } };
    expect(needsRedraw(decal)).toBe(true);
    expect(decal.style.fill).toEqual({ image: "pattern", repeat: "repeat" });

    // Drawn: both flags cleared, as the painter does.
    bar.__dirty = 0;
    decal.__dirty = 0;
    bar.update();
    expect(needsRedraw(decal)).toBe(false);

    bar.setShape({ height: 30 });
    bar.update();
    expect(needsRedraw(decal)).toBe(true);
  });
});
