import { act, cleanup, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCharts, fakeInit } from "./testing/fakeEcharts";

vi.mock("./echarts", () => ({ echarts: { init: (el: HTMLElement) => fakeInit(el) } }));

const { EChartSurface } = await import("./EChartSurface");

function setUrl(url: string) {
  (window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(url);
}

describe("EChartSurface", () => {
  beforeEach(() => {
    fakeCharts.length = 0;
    delete window.__morvaneCharts;
  });
  afterEach(() => {
    cleanup();
    setUrl("http://localhost:3000/");
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("renders one labelled surface, draws its first option at once with the entry animation, and later ones lazily without", () => {
    const first = { series: [] };
    const { container, rerender } = render(<EChartSurface ariaLabel="Daily results chart" className="morv-chart" height={280} option={first} />);
    const div = container.firstElementChild as HTMLElement;
    expect(div.className).toBe("echart-surface morv-chart");
    expect(div.dataset.echart).toBe("true");
    expect(div.dataset.echartId).toMatch(/^chart-[0-9a-z]+$/);
    expect(div.dataset.chartLabel).toBe("Daily results chart");
    expect(div.getAttribute("aria-label")).toBe("Daily results chart");
    expect(div.getAttribute("role")).toBe("img");
    expect(div.style.height).toBe("280px");

    const id = div.dataset.echartId;
    const [chart] = fakeCharts;
    expect(chart.options).toEqual([{ option: first, flags: { notMerge: true, lazyUpdate: false, silent: true } }]);
    rerender(<EChartSurface ariaLabel="Daily results chart" height="100%" option={{ series: [1] }} />);
    expect(chart.options[1]).toEqual({ option: { series: [1], animation: false }, flags: { notMerge: true, lazyUpdate: true, silent: true } });
    expect(div.style.height).toBe("100%");
    expect(div.dataset.echartId).toBe(id);
  });

  it.each([
    ["http://127.0.0.1:1420/", true],
    ["http://localhost:1420/?view=stats", true],
    ["http://127.0.0.1:4173/", false],
    ["https://chiplore.localhost/", false],
  ])("exposes the instance in __morvaneCharts on %s: %s", (url, exposed) => {
    setUrl(url);
    const { container, unmount } = render(<EChartSurface ariaLabel="x" option={{}} />);
    const id = (container.firstElementChild as HTMLElement).dataset.echartId!;
    if (exposed) expect(window.__morvaneCharts?.[id]).toBe(fakeCharts[0]);
    else expect(window.__morvaneCharts).toBeUndefined();
    unmount();
    expect(window.__morvaneCharts?.[id]).toBeUndefined();
    expect(fakeCharts[0].disposed).toBe(true);
  });

  it("coalesces resize notifications into one frame, resizes only a changed box and stops watching on unmount", () => {
    const observers: { callback: () => void; disconnect: ReturnType<typeof vi.fn> }[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        disconnect = vi.fn();
        constructor(public callback: () => void) {
          observers.push(this);
        }
        observe() {}
      },
    );
    const frames = new Map<number, () => void>();
    let nextFrame = 1;
    vi.stubGlobal("requestAnimationFrame", (cb: () => void) => {
      frames.set(nextFrame, cb);
      return nextFrame++;
    });
    vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));

    // The box's size as the chart sees it.
    const size = { width: 600, height: 280 };
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => size.width);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(() => size.height);
    const { unmount } = render(<EChartSurface ariaLabel="x" option={{}} />);
    const [chart] = fakeCharts;
    const notify = (width: number, height: number) => {
      size.width = width;
      size.height = height;
      observers[0].callback();
      for (const [id, cb] of [...frames]) {
        frames.delete(id);
        cb();
      }
    };
    // The first notification reports the size the chart was made at: nothing to redraw.
    notify(600, 280);
    expect(chart.resize).not.toHaveBeenCalled();

    size.width = 640;
    observers[0].callback();
    observers[0].callback();
    observers[0].callback();
    expect(frames.size).toBe(1);
    notify(640, 280);
    expect(chart.resize).toHaveBeenCalledTimes(1);

    // Hidden (no size) and shown again at the same size: the drawing is kept as it was.
    notify(0, 0);
    notify(640, 280);
    expect(chart.resize).toHaveBeenCalledTimes(1);
    notify(0, 0);
    notify(700, 280);
    expect(chart.resize).toHaveBeenCalledTimes(2);

    observers[0].callback();
    unmount();
    expect(frames.size).toBe(0);
    expect(observers[0].disconnect).toHaveBeenCalled();
  });

  it.each([
    ["far below the viewport", 768 + 201, true],
    ["far above it", -281 - 201, true],
    ["just within the margin below", 768 + 199, false],
    ["in sight", 100, false],
  ])("a chart %s waits to be created until it scrolls near: %s", (_where, top, waits) => {
    const watchers: { callback: (entries: { isIntersecting: boolean }[]) => void; margin: string; disconnect: ReturnType<typeof vi.fn> }[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        disconnect = vi.fn();
        margin: string;
        constructor(
          public callback: (entries: { isIntersecting: boolean }[]) => void,
          options: { rootMargin: string },
        ) {
          this.margin = options.rootMargin;
          watchers.push(this);
        }
        observe() {}
      },
    );
    vi.stubGlobal("innerHeight", 768);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
      () => ({ top, bottom: top + 280, left: 0, right: 600, width: 600, height: 280, x: 0, y: top, toJSON() {} }) as DOMRect,
    );
    const option = { series: [2] };
    const { unmount } = render(<EChartSurface ariaLabel="x" option={option} />);
    if (!waits) {
      expect(fakeCharts).toHaveLength(1);
      expect(watchers).toHaveLength(0);
      unmount();
      return;
    }
    expect(fakeCharts).toHaveLength(0);
    expect(watchers).toHaveLength(1);
    expect(watchers[0].margin).toBe("200px 0px");
    act(() => watchers[0].callback([{ isIntersecting: false }]));
    expect(fakeCharts).toHaveLength(0);
    act(() => watchers[0].callback([{ isIntersecting: true }]));
    expect(fakeCharts).toHaveLength(1);
    expect(fakeCharts[0].options[0].option).toEqual(option);
    expect(watchers[0].disconnect).toHaveBeenCalled();
    unmount();
    expect(fakeCharts[0].disposed).toBe(true);
  });

  it("charts out of sight are created one at a time once the page is quiet, in the order they mounted", () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal("IntersectionObserver", class { observe() {} disconnect() {} });
      vi.stubGlobal("innerHeight", 768);
      vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
        () => ({ top: 2000, bottom: 2280, left: 0, right: 600, width: 600, height: 280, x: 0, y: 2000, toJSON() {} }) as DOMRect,
      );
      render(<EChartSurface ariaLabel="a" option={{ a: 1 }} />);
      act(() => vi.advanceTimersByTime(200));
      // A chart mounting meanwhile starts the quiet time again.
      const second = render(<EChartSurface ariaLabel="b" option={{ b: 1 }} />);
      render(<EChartSurface ariaLabel="c" option={{ c: 1 }} />);
      render(<EChartSurface ariaLabel="d" option={{ d: 1 }} />);
      act(() => vi.advanceTimersByTime(200));
      expect(fakeCharts).toHaveLength(0);
      act(() => vi.advanceTimersByTime(50));
      // Drawn out of sight, without the entry animation.
      expect(fakeCharts.map((c) => c.options[0].option)).toEqual([{ a: 1, animation: false }]);
      // A chart gone before its turn gives it up to the next, which follows shortly.
      second.unmount();
      act(() => vi.advanceTimersByTime(40));
      expect(fakeCharts.map((c) => c.options[0].option)).toEqual([{ a: 1, animation: false }, { c: 1, animation: false }]);
      act(() => vi.advanceTimersByTime(40));
      expect(fakeCharts.map((c) => c.options[0].option)).toEqual([
        { a: 1, animation: false },
        { c: 1, animation: false },
        { d: 1, animation: false },
      ]);
      act(() => vi.advanceTimersByTime(1000));
      expect(fakeCharts).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a hidden chart (no box) is created at once", () => {
    vi.stubGlobal("IntersectionObserver", class { observe() {} disconnect() {} });
    render(<EChartSurface ariaLabel="x" option={{}} />);
    expect(fakeCharts).toHaveLength(1);
  });

  it("binds event handlers and rebinds them when they change", () => {
    const onReady = vi.fn();
    const a = vi.fn();
    const b = vi.fn();
    const { rerender, unmount } = render(<EChartSurface ariaLabel="x" option={{}} onEvents={{ click: a }} onReady={onReady} />);
    const [chart] = fakeCharts;
    expect(onReady).toHaveBeenCalledWith(chart);
    chart.emit("click", { name: "Mon" });
    rerender(<EChartSurface ariaLabel="x" option={{}} onEvents={{ click: b }} onReady={onReady} />);
    chart.emit("click", { name: "Tue" });
    expect(a.mock.calls).toEqual([[{ name: "Mon" }]]);
    expect(b.mock.calls).toEqual([[{ name: "Tue" }]]);
    unmount();
  });

  it("survives the double mount of strict mode with one live instance", () => {
    render(
      <StrictMode>
        <EChartSurface ariaLabel="x" option={{ a: 1 }} />
      </StrictMode>,
    );
    const live = fakeCharts.filter((c) => !c.disposed);
    expect(live).toHaveLength(1);
    expect(live[0].options[0].option).toEqual({ a: 1 });
    act(() => {});
  });
});
