import { render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { sampleSnapshot } from "../test/snapshots";
import { fakeInit } from "./testing/fakeEcharts";

// The chart script loads for real; only the chart library inside it is a stand-in, which
// keeps each fresh load quick.
vi.mock("./echarts", () => ({ echarts: { init: (el: HTMLElement) => fakeInit(el) } }));

type Charts = typeof import("./lazy");

const format = (value: number) => String(value);
const tournament = sampleSnapshot().tournaments[0];

// A fresh module each time: once the chart script is loaded, wrappers render
// their chart at once and the placeholder is never seen again.
beforeEach(() => {
  vi.resetModules();
});

describe("chart wrappers", () => {
  it.each<[string, (c: Charts) => ReactElement, string]>([
    ["BarChart", (c) => <c.BarChart points={[]} valueFormatter={format} />, "260px"],
    ["BarChart of 180", (c) => <c.BarChart points={[]} valueFormatter={format} height={180} />, "180px"],
    [
      "DayOfWeekPerformanceChart",
      (c) => <c.DayOfWeekPerformanceChart points={[]} entries={[]} valueFormatter={format} />,
      "320px",
    ],
    ["MultiLineChart", (c) => <c.MultiLineChart series={[]} valueFormatter={format} />, "260px"],
    ["MultiLineChart of 300", (c) => <c.MultiLineChart series={[]} valueFormatter={format} height={300} />, "300px"],
    [
      "SessionCalendar",
      (c) => <c.SessionCalendar sessions={[]} selectedDate={null} onSelectDate={() => undefined} />,
      "300px",
    ],
    ["large SessionCashFlowGraph", (c) => <c.SessionCashFlowGraph series={[]} large />, "520px"],
    ["SessionCashFlowGraph", (c) => <c.SessionCashFlowGraph series={[]} />, "240px"],
    ["SessionEvGraph", (c) => <c.SessionEvGraph points={[]} />, "240px"],
    ["TournamentChipGraph", (c) => <c.TournamentChipGraph tournament={tournament} />, "100%"],
  ])("%s shows its placeholder until the chart script is there", async (_name, element, minHeight) => {
    const charts = await import("./lazy");
    render(element(charts));
    const placeholder = screen.getByText("Loading chart...");
    expect(placeholder.className).toBe("empty-dashed compact-empty");
    expect(placeholder.getAttribute("aria-busy")).toBe("true");
    expect(placeholder.style.minHeight).toBe(minHeight);
    // The first import of the chart script is transformed on demand, slowly on a busy machine.
    await waitFor(() => expect(screen.queryByText("Loading chart...")).toBeNull(), { timeout: 10_000 });
  });

  it("loads the chart script once for all charts", async () => {
    const charts = await import("./lazy");
    const first = charts.loadChartScript();
    expect(charts.loadChartScript()).toBe(first);
    const script = await first;
    expect(Object.keys(script).sort()).toEqual([
      "BarChart",
      "DayOfWeekPerformanceChart",
      "MultiLineChart",
      "SessionCalendar",
      "SessionCashFlowGraph",
      "SessionEvGraph",
      "TournamentChipGraph",
    ]);
  });
});
