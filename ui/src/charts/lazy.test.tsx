import { render, screen, waitFor } from "@testing-library/react";
import { Component, type ReactElement, type ReactNode } from "react";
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

  it("renders a kind of chart not shown before in its first render once the script is there", async () => {
    const charts = await import("./lazy");
    await charts.loadChartScript();
    render(<charts.DayOfWeekPerformanceChart points={[]} entries={[]} valueFormatter={format} />);
    expect(screen.queryByText("Loading chart...")).toBeNull();
    expect(screen.getByText("No chart data available.")).toBeTruthy();
  });

  it("fails the render of every chart when the chart script cannot load", async () => {
    vi.doMock("./components", () => {
      throw new Error("chart script unavailable");
    });
    class Boundary extends Component<{ children: ReactNode }, { error: string | null }> {
      state = { error: null };
      static getDerivedStateFromError(error: Error) {
        return { error: error.message };
      }
      render() {
        return this.state.error ? <p>failed: {this.state.error}</p> : this.props.children;
      }
    }
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const charts = await import("./lazy");
    render(
      <Boundary>
        <charts.BarChart points={[]} valueFormatter={format} />
      </Boundary>,
    );
    await waitFor(() => expect(screen.getByText(/^failed: /)).toBeTruthy());
    render(
      <Boundary>
        <charts.MultiLineChart series={[]} valueFormatter={format} />
      </Boundary>,
    );
    expect(screen.getAllByText(/^failed: /)).toHaveLength(2);
    vi.doUnmock("./components");
  });
});
