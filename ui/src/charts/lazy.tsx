import { Suspense, type ComponentType } from "react";
import type {
  BarChartProps,
  DayOfWeekPerformanceChartProps,
  MultiLineChartProps,
  SessionCalendarProps,
  SessionCashFlowGraphProps,
  SessionEvGraphProps,
  TournamentChipGraphProps,
} from "./types";

type ChartScript = typeof import("./components");

let chartScript: Promise<ChartScript> | undefined;
// The loaded script, or the reason its load failed: once either is known,
// every chart renders (or fails) at once instead of suspending.
let loaded: ChartScript | undefined;
let failure: { reason: unknown } | undefined;

// The load starts once the frame that asked for it is painted: taking in the
// chart script would otherwise hold back the first paint of the view around it.
function afterPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// One load for every chart. The build wraps this import so that the chart
// script's dependencies (the React chunk) get a module-preload link first,
// unless the page already requested or linked them.
export function loadChartScript(): Promise<ChartScript> {
  chartScript ??= afterPaint()
    .then(() => import("./components"))
    .then(
      (script) => (loaded = script),
      (reason: unknown) => {
        failure = { reason };
        throw reason;
      },
    );
  return chartScript;
}

function ChartPlaceholder({ minHeight }: { minHeight: number | string }) {
  return (
    <div className="empty-dashed compact-empty" aria-busy="true" style={{ minHeight }}>
      Loading chart...
    </div>
  );
}

// Until the chart script is there a chart suspends on its load; once it is,
// a chart of any kind renders in its first render, even one not shown before.
// A failed load fails the render, which reaches the error boundary.
function lazyChart<P extends object, K extends keyof ChartScript>(
  name: K,
  placeholderHeight: (props: P) => number | string,
): ComponentType<P> {
  function Chart(props: P) {
    if (failure) throw failure.reason;
    if (!loaded) throw loadChartScript();
    const Loaded = loaded[name] as unknown as ComponentType<P>;
    return <Loaded {...props} />;
  }
  function LazyChart(props: P) {
    return (
      <Suspense fallback={<ChartPlaceholder minHeight={placeholderHeight(props)} />}>
        <Chart {...props} />
      </Suspense>
    );
  }
  LazyChart.displayName = `Lazy${String(name)}`;
  return LazyChart;
}

export const BarChart = lazyChart<BarChartProps, "BarChart">("BarChart", (p) => p.height ?? 260);
export const DayOfWeekPerformanceChart = lazyChart<DayOfWeekPerformanceChartProps, "DayOfWeekPerformanceChart">(
  "DayOfWeekPerformanceChart",
  (p) => p.height ?? 320,
);
export const MultiLineChart = lazyChart<MultiLineChartProps, "MultiLineChart">("MultiLineChart", (p) => p.height ?? 260);
export const SessionCalendar = lazyChart<SessionCalendarProps, "SessionCalendar">("SessionCalendar", () => 300);
export const SessionCashFlowGraph = lazyChart<SessionCashFlowGraphProps, "SessionCashFlowGraph">(
  "SessionCashFlowGraph",
  (p) => (p.large ? 520 : 240),
);
export const SessionEvGraph = lazyChart<SessionEvGraphProps, "SessionEvGraph">("SessionEvGraph", (p) =>
  p.large ? 520 : 240,
);
export const TournamentChipGraph = lazyChart<TournamentChipGraphProps, "TournamentChipGraph">(
  "TournamentChipGraph",
  () => "100%",
);
