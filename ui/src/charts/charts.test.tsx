import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBaseCurrency, setDisplayZone } from "../format";
import { fakeCharts, fakeInit, liveChart } from "./testing/fakeEcharts";
import type { LineSeries } from "./types";

vi.mock("./echarts", () => ({ echarts: { init: (el: HTMLElement) => fakeInit(el) } }));
vi.mock("./csv", async (original) => ({ ...(await original<typeof import("./csv")>()), exportCsv: vi.fn() }));

const charts = await import("./components");
const { exportCsv } = await import("./csv");
const { calendarScale, dateAtPixel } = await import("./SessionCalendar");

const hostile = "<img src=x onerror=alert(1)>";
const money = (v: number) => `$${v.toFixed(2)}`;
const line = (label: string, labels: string[], color = "var(--c-profit)"): LineSeries => ({
  label,
  color,
  points: labels.map((l, i) => ({ label: l, value: i + 1 })),
});

function tooltipHtml(option: any, params: unknown): HTMLDivElement {
  const host = document.createElement("div");
  host.innerHTML = option.tooltip.formatter(params);
  return host;
}

function exportedCsv(option: any) {
  vi.mocked(exportCsv).mockClear();
  option.toolbox.feature.myCsv.onclick();
  return vi.mocked(exportCsv).mock.calls[0][0];
}

beforeEach(() => {
  fakeCharts.length = 0;
  setDisplayZone("UTC");
  setBaseCurrency("USD");
});
afterEach(() => {
  cleanup();
  setDisplayZone(null);
});

describe("MultiLineChart", () => {
  it("shows the empty text when no series has two points", () => {
    render(<charts.MultiLineChart series={[line("A", ["x"]), line("B", [])]} valueFormatter={money} />);
    expect(screen.getByText("Need at least two results to draw this chart.").className).toBe("empty-dashed compact-empty");
    expect(fakeCharts).toHaveLength(0);
  });

  it("leaves out one-point series, orders dated categories and leaves gaps", () => {
    render(
      <charts.MultiLineChart
        ariaLabel="Daily results chart"
        series={[line("Lonely", ["2024-01-01"]), line("A", ["2024-03-02", "2024-02-28", "2024-03-01"]), line("B", ["2024-03-01", "2024-03-02"], "var(--c-ink)")]}
        valueFormatter={money}
      />,
    );
    const option = liveChart().lastOption();
    expect(option.xAxis.data).toEqual(["2024-02-28", "2024-03-01", "2024-03-02"]);
    expect(option.series.map((s: any) => s.name)).toEqual(["A", "B"]);
    expect(option.series[0].data).toEqual([2, 3, 1]);
    expect(option.series[1].data).toEqual([null, 1, 2]);
    expect(option.color).toEqual(["#1ca8a2", "#2a2018"]);
    expect(option.series[0].markLine.data).toEqual([{ yAxis: 0, name: "Break Even" }]);
    expect(option.dataZoom).toEqual([]);
    expect(option.grid.bottom).toBe(44);
    const csv = exportedCsv(option);
    expect(csv.filename).toBe("daily-results-chart.csv");
    expect(csv.headers).toEqual(["Label", "A", "B"]);
    expect(csv.rows).toEqual([
      ["2024-02-28", 2, ""],
      ["2024-03-01", 3, 1],
      ["2024-03-02", 1, 2],
    ]);
  });

  it("keeps first-seen order for undated labels and the first value of a repeated label", () => {
    render(
      <charts.MultiLineChart
        series={[{ label: "Net", color: "#123456", points: [{ label: "Mon", value: 1 }, { label: "Sun", value: 2 }, { label: "Sun", value: 9 }] }]}
        valueFormatter={money}
      />,
    );
    const option = liveChart().lastOption();
    expect(option.xAxis.data).toEqual(["Mon", "Sun"]);
    expect(option.series[0].data).toEqual([1, 2]);
    expect(option.color).toEqual(["#123456"]);
    expect(exportedCsv(option).filename).toBe("line-chart.csv");
  });

  it.each([
    [30, false, 44, true],
    [31, true, 44, true],
    [36, true, 72, true],
    [81, true, 72, false],
  ])("with %i categories: zoom %s, bottom %i, symbols %s", (count, zoom, bottom, symbols) => {
    const labels = Array.from({ length: count }, (_, i) => `c${i}`);
    render(<charts.MultiLineChart series={[line("A", labels)]} valueFormatter={money} />);
    const option = liveChart().lastOption();
    expect(option.dataZoom.length > 0).toBe(zoom);
    expect(option.grid.bottom).toBe(bottom);
    expect(option.series[0].showSymbol).toBe(symbols);
  });

  it("escapes category and series names in its tooltip", () => {
    render(<charts.MultiLineChart series={[line(hostile, [hostile, "b"])]} valueFormatter={money} />);
    const host = tooltipHtml(liveChart().lastOption(), [{ name: hostile, seriesName: hostile, value: 1, marker: "" }]);
    expect(host.querySelector("img")).toBeNull();
    expect(host.querySelector(".echart-tooltip-title")?.textContent).toBe(hostile);
    expect(host.querySelector(".echart-tooltip-row span")?.textContent).toBe(hostile);
    expect(host.querySelector(".echart-tooltip-row strong")?.textContent).toBe("$1.00");
  });

  it("redraws in the new theme without animation when data-theme changes", async () => {
    const style = document.createElement("style");
    style.textContent = ':root { --c-ink: #2a2018; } :root[data-theme="dark"] { --c-ink: #e8e6e3; }';
    document.head.appendChild(style);
    render(<charts.MultiLineChart series={[line("Net", ["a", "b"], "var(--c-ink)")]} valueFormatter={money} />);
    const chart = liveChart();
    expect(chart.options).toHaveLength(1);
    expect(chart.lastOption().animation).toBeUndefined();
    await act(async () => {
      document.documentElement.setAttribute("data-theme", "dark");
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(chart.options).toHaveLength(2);
    expect(chart.lastOption().color).toEqual(["#e8e6e3"]);
    expect(chart.lastOption().animation).toBe(false);
    await act(async () => {
      document.documentElement.removeAttribute("data-theme");
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    style.remove();
  });
});

describe("BarChart", () => {
  it("shows the empty text without points", () => {
    render(<charts.BarChart points={[]} valueFormatter={money} />);
    expect(screen.getByText("No chart data available.")).toBeTruthy();
  });

  it("colours by sign unless the tone is bounty, and reports clicked labels", () => {
    const onPointClick = vi.fn();
    const points = [{ label: "03-09", value: -4 }, { label: "03-10", value: 7 }];
    const { rerender } = render(<charts.BarChart ariaLabel="Daily results chart" points={points} valueFormatter={money} onPointClick={onPointClick} />);
    let option = liveChart().lastOption();
    expect(option.color[0]).toBe("#1ca8a2");
    expect(option.visualMap.pieces).toEqual([{ lt: 0, color: "#ff5e5b" }, { gte: 0, color: "#1ca8a2" }]);
    expect(exportedCsv(option)).toEqual({ filename: "daily-results-chart.csv", headers: ["Label", "Value"], rows: [["03-09", -4], ["03-10", 7]] });
    liveChart().emit("click", { componentType: "series", name: "03-10" });
    expect(onPointClick).toHaveBeenCalledWith("03-10");

    rerender(<charts.BarChart points={points} tone="bounty" valueFormatter={money} />);
    option = liveChart().lastOption();
    expect(option.visualMap).toBeUndefined();
    expect(option.color[0]).toBe("#ffb648");
  });

  it.each([
    [18, false, 44],
    [19, true, 72],
  ])("with %i points: zoom %s and bottom %i", (count, zoom, bottom) => {
    const points = Array.from({ length: count }, (_, i) => ({ label: `p${i}`, value: i }));
    render(<charts.BarChart points={points} valueFormatter={money} />);
    const option = liveChart().lastOption();
    expect(option.dataZoom.length > 0).toBe(zoom);
    expect(option.grid.bottom).toBe(bottom);
  });
});

describe("DayOfWeekPerformanceChart", () => {
  it("averages per entry, with 0 where a day has no entries", () => {
    render(
      <charts.DayOfWeekPerformanceChart
        points={[{ label: "Mon", value: 30 }, { label: "Tue", value: -10 }, { label: "Wed", value: 5 }]}
        entries={[3, 0]}
        valueFormatter={money}
      />,
    );
    const option = liveChart().lastOption();
    expect(option.series[1].data).toEqual([10, 0, 0]);
    expect(exportedCsv(option)).toEqual({
      filename: "day-of-week-performance-chart.csv",
      headers: ["Day", "Entries", "Total Net", "Average Per Entry"],
      rows: [["Mon", 3, 30, 10], ["Tue", 0, -10, 0], ["Wed", 0, 5, 0]],
    });
    const host = tooltipHtml(option, [{ dataIndex: 0, name: "Mon", seriesName: "Total Net", value: 30, marker: "" }]);
    expect(host.querySelector(".echart-tooltip-title")?.textContent).toBe("Mon // 3 entries");
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("Day of week performance chart");
  });
});

describe("SessionCashFlowGraph", () => {
  it("draws through the line chart with its own label and height", () => {
    render(<charts.SessionCashFlowGraph series={[line("Net", ["18:00", "19:00"])]} large />);
    const surface = screen.getByRole("img");
    expect(surface.getAttribute("aria-label")).toBe("Session cash flow chart");
    expect(surface.style.height).toBe("520px");
    expect(surface.closest(".session-cash-graph")).not.toBeNull();
    expect(exportedCsv(liveChart().lastOption()).filename).toBe("session-cash-flow-chart.csv");
  });

  it("shows its empty text", () => {
    render(<charts.SessionCashFlowGraph series={[line("Net", ["18:00"])]} />);
    expect(screen.getByText("No cash-flow data yet.")).toBeTruthy();
  });
});

describe("SessionEvGraph", () => {
  const ev = (handId: string, actualBb: number, evBb: number | null = null) => ({
    playedAt: "2026-06-21T18:02:00+00:00",
    handId,
    tournamentId: "T1",
    actualBb,
    evBb,
    actualChips: actualBb * 100,
    evChips: evBb === null ? null : evBb * 100,
    wasAllIn: evBb !== null,
  });

  it("shows its empty text inside its frame with fewer than two points", () => {
    const { container } = render(<charts.SessionEvGraph points={[ev("1", 2)]} large />);
    expect(container.firstElementChild?.className).toBe("session-ev-graph large");
    expect(screen.getByText("No all-in EV timeline data imported yet.").className).toBe("empty-dashed compact-empty");
  });

  it("shows each line its own cumulative value in the tooltip", () => {
    render(<charts.SessionEvGraph points={[ev("h1", 2, 1.5), ev("h2", -1)]} />);
    const option = liveChart().lastOption();
    const host = tooltipHtml(option, [
      { dataIndex: 1, seriesName: "Actual", marker: "" },
      { dataIndex: 1, seriesName: "EV", marker: "" },
    ]);
    expect(host.querySelector(".echart-tooltip-title")?.textContent).toBe("Jun 21, 06:02 PM // h2");
    expect([...host.querySelectorAll(".echart-tooltip-row")].map((r) => r.textContent)).toEqual(["Actual1.0 BB", "EV0.5 BB"]);
    expect(exportedCsv(option).rows).toEqual([
      ["2026-06-21T18:02:00+00:00", 2, 1.5, "h1", "T1", 1],
      ["2026-06-21T18:02:00+00:00", 1, 0.5, "h2", "T1", 0],
    ]);
  });
});

describe("TournamentChipGraph", () => {
  const point = (t: string, chips: number, handId = "h") => ({ t, chips, bb: chips / 100, handId });

  it("needs two usable points", () => {
    const history = [point("2026-06-20T18:10:00", 5000), point("bad time", 4000), point("2026-06-20T18:20:00", 0)];
    render(<charts.TournamentChipGraph tournament={{ chipHistory: history }} />);
    expect(screen.getByText("No chip history data recorded.").className).toBe("empty-dashed");
  });

  it("prefers the loaded history and shows chips, big blinds and the hand in its tooltip", () => {
    const loaded = [point("2026-06-20T18:10:00Z", 5000, "1"), point("2026-06-20T18:42:00Z", 8400, "")];
    render(<charts.TournamentChipGraph tournament={{ chipHistory: [] }} chipHistory={loaded} />);
    expect(screen.getByRole("img").className).toBe("echart-surface morv-chart tournament-chip-echart");
    const option = liveChart().lastOption();
    expect(option.dataset.source).toEqual([
      ["2026-06-20T18:10:00Z", 5000, 50, "1"],
      ["2026-06-20T18:42:00Z", 8400, 84, ""],
    ]);
    const host = tooltipHtml(option, [{ dataIndex: 1 }]);
    expect([...host.querySelectorAll(".echart-tooltip-row")].map((r) => r.textContent)).toEqual(["Chips8,400", "BB84.0", "Hand-"]);
    expect(option.series[0].markPoint.data.map((d: any) => d.name)).toEqual(["High", "Low"]);
  });

  it("labels its time axis in the display zone", () => {
    setDisplayZone("America/New_York");
    const hour = [point("2026-06-20T18:10:00Z", 5000), point("2026-06-20T19:10:00Z", 6000)];
    const { rerender } = render(<charts.TournamentChipGraph tournament={{ chipHistory: hour }} />);
    let label = liveChart().lastOption().xAxis.axisLabel.formatter;
    expect(label(Date.parse("2026-06-20T18:10:00Z"))).toBe("02:10 PM");
    const days = [point("2026-06-18T18:10:00Z", 5000), point("2026-06-22T02:00:00Z", 6000)];
    rerender(<charts.TournamentChipGraph tournament={{ chipHistory: days }} />);
    label = liveChart().lastOption().xAxis.axisLabel.formatter;
    expect(label(Date.parse("2026-06-22T02:00:00Z"))).toBe("Jun 21, 10:00 PM");
    expect(label(Date.parse("2026-06-21T04:00:00Z"))).toBe("Jun 21");
  });
});

describe("time axes", () => {
  const at = "2026-06-21T18:02:00Z";
  const evPoint = (handId: string) => ({
    playedAt: at,
    handId,
    tournamentId: "T1",
    actualBb: 1,
    evBb: 1,
    actualChips: 100,
    evChips: 100,
    wasAllIn: true,
  });
  const chipPoint = (handId: string) => ({ t: at, chips: 5000, bb: 50, handId });

  it.each([
    ["SessionEvGraph", () => <charts.SessionEvGraph points={[evPoint("1"), evPoint("2")]} />],
    ["TournamentChipGraph", () => <charts.TournamentChipGraph tournament={{ chipHistory: [chipPoint("1"), chipPoint("2")] }} />],
  ])("%s writes the crosshair's time in the display zone", (_name, chart) => {
    setDisplayZone("America/New_York");
    render(chart());
    const label = liveChart().lastOption().xAxis.axisPointer.label.formatter;
    expect(label({ value: Date.parse(at) })).toBe("Jun 21, 02:02 PM");
    expect(label({ value: Number.NaN })).toBe("");
  });
});

describe("SessionCalendar", () => {
  const day = (date: string, profit: number) => ({ date, tournaments: 1, buyIns: 10, cashes: 0, bounties: 0, profit });

  it.each([
    [[5, 10, 300], 300],
    [[1, 2, 3], 20],
    [[], 20],
    [[-50, 40, 30, 20, 10, 5, 1], 40],
  ])("scale of %j is %d", (profits, f) => {
    expect(calendarScale(profits.map((p, i) => day(`2026-01-0${i + 1}`, p)))).toBe(f);
  });

  it("draws the latest year with its header, selection and tooltip", () => {
    const onSelectDate = vi.fn();
    render(<charts.SessionCalendar sessions={[day("2025-12-30", -5), day("2026-06-21", 40)]} selectedDate="2026-06-21" onSelectDate={onSelectDate} />);
    expect(document.querySelector(".calendar-heatmap-header")?.textContent).toBe("2026 Sessions2026-06-21");
    const option = liveChart().lastOption();
    expect(option.calendar.range).toBe("2026");
    expect(option.series[0].data.map((d: any) => d.selected)).toEqual([false, true]);
    expect(option.visualMap.pieces[3]).toEqual({ value: 0, color: "rgba(255, 182, 72, 0.68)" });
    const host = tooltipHtml(option, { value: ["2026-06-21", 40, 3, 22, 50, 12] });
    expect([...host.querySelectorAll(".echart-tooltip-row")].map((r) => r.textContent)).toEqual([
      "Entries3",
      "Net$40.00",
      "Buy-ins$22.00",
      "Bounties$12.00",
    ]);
  });

  it("selects a session day only for clicks near its cell, with the latest callback", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const sessions = [day("2026-06-21", 40)];
    const { rerender } = render(<charts.SessionCalendar sessions={sessions} selectedDate={null} onSelectDate={first} />);
    rerender(<charts.SessionCalendar sessions={sessions} selectedDate={null} onSelectDate={latest} />);
    const chart = liveChart() as any;
    const june21 = new Date(2026, 5, 21, 12).getTime();
    chart.convertFromPixel = (_: unknown, [, y]: number[]) => (y > 500 ? june21 + 86_400_000 : june21);
    chart.convertToPixel = () => [100, 100];
    const click = chart.zrHandlers.get("click");
    click({ offsetX: 100, offsetY: 87 }); // 13 pixels above the centre
    click({ offsetX: 100, offsetY: 600 }); // a day without a session
    expect(latest).not.toHaveBeenCalled();
    click({ offsetX: 139, offsetY: 112 });
    expect(latest).toHaveBeenCalledWith("2026-06-21");
    expect(first).not.toHaveBeenCalled();
  });

  it("maps pixels to dates defensively", () => {
    const dates = new Set(["2026-06-21"]);
    const at = new Date(2026, 5, 21).getTime();
    expect(dateAtPixel({ convertFromPixel: () => undefined, convertToPixel: () => [0, 0] }, 0, 0, dates)).toBeNull();
    expect(dateAtPixel({ convertFromPixel: () => { throw new Error("no calendar"); }, convertToPixel: () => [0, 0] }, 0, 0, dates)).toBeNull();
    // A centre that cannot be computed does not block the selection.
    expect(dateAtPixel({ convertFromPixel: () => at, convertToPixel: () => null }, 0, 0, dates)).toBe("2026-06-21");
  });

  it("shows its empty text without sessions", () => {
    render(<charts.SessionCalendar sessions={[]} selectedDate={null} onSelectDate={() => {}} />);
    expect(screen.getByText("No sessions yet.")).toBeTruthy();
  });
});
