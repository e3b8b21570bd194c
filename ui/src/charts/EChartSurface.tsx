import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useNear } from "../components/useNear";
import { echarts, type ECharts, type EChartsCoreOption } from "./echarts";

// What the charts read of an event: which part of the chart it hit, and the
// name of the data item there.
export interface ChartEventParams {
  componentType?: string;
  name?: string;
}
export type ChartEventHandler = (params: ChartEventParams) => void;

export interface EChartSurfaceProps {
  ariaLabel: string;
  className?: string;
  height?: number | string;
  option: EChartsCoreOption;
  renderer?: "canvas";
  onEvents?: Record<string, ChartEventHandler>;
  onReady?: (chart: ECharts) => void;
}

declare global {
  interface Window {
    __morvaneCharts?: Record<string, ECharts>;
  }
}

// Chart instances are exposed for inspection only when the page comes from the loopback dev server.
function onDevelopmentServer(): boolean {
  if (typeof window === "undefined") return false;
  const { hostname, port } = window.location;
  return port === "1420" && (hostname === "127.0.0.1" || hostname === "localhost");
}

// The library's accessibility module writes a generated description over the element's
// aria-label; handing it the surface's own label keeps the label the page chose.
function keepAriaLabel(option: EChartsCoreOption, ariaLabel: string): EChartsCoreOption {
  const aria = option.aria as { label?: object } | undefined;
  if (!aria || typeof aria !== "object") return option;
  return { ...option, aria: { ...aria, label: { ...aria.label, description: ariaLabel } } };
}

// Charts out of sight are created while the page is quiet, one at a time in
// the order they mounted, so a scroll finds them drawn instead of building
// each one in the frame it comes near (a long chart takes over a hundred
// milliseconds in the desktop window: a dropped frame each). Each new chart
// waiting starts the quiet time again, so the view just shown paints and
// answers a quick click on another tab first; the next ones follow shortly
// after, so they are done before the player scrolls.
const quietMs = 250;
const nextTurnMs = 40;
const waitingCharts: Array<() => void> = [];
let quietTimer: ReturnType<typeof setTimeout> | undefined;

function armQuietTimer(wait = quietMs) {
  if (quietTimer !== undefined) clearTimeout(quietTimer);
  quietTimer = undefined;
  if (waitingCharts.length === 0) return;
  quietTimer = setTimeout(() => {
    quietTimer = undefined;
    waitingCharts.shift()?.();
    armQuietTimer(nextTurnMs);
  }, wait);
}

/** True once the page has been quiet long enough for this chart's turn, while `waiting` holds. */
function useQuietTurn(waiting: boolean): boolean {
  const [turn, setTurn] = useState(false);
  useEffect(() => {
    if (!waiting || turn) return undefined;
    const take = () => setTurn(true);
    waitingCharts.push(take);
    armQuietTimer();
    return () => {
      const at = waitingCharts.indexOf(take);
      if (at >= 0) waitingCharts.splice(at, 1);
    };
  }, [waiting, turn]);
  return turn;
}

function newSurfaceId(): string {
  return `chart-${Math.random().toString(36).slice(2)}`;
}

export function EChartSurface({
  ariaLabel,
  className,
  height = 280,
  option,
  renderer = "canvas",
  onEvents,
  onReady,
}: EChartSurfaceProps) {
  const [surfaceId] = useState(newSurfaceId);
  const divRef = useRef<HTMLDivElement>(null);
  const appliedFirst = useRef(false);
  // Only a chart created in sight plays the entry animation: one drawn out of
  // sight would play it to nobody, redrawing itself every frame meanwhile.
  const firstAnimates = useRef(true);
  const [chart, setChart] = useState<ECharts | null>(null);
  const onReadyRef = useRef(onReady);
  onReadyRef.current = onReady;

  // A chart well below or above the visible part of the page is created once
  // it scrolls near, or in its quiet turn: drawing a long chart costs tens of
  // milliseconds, and the view around it should not wait for charts nobody
  // can see yet.
  const near = useNear(divRef);
  const turn = useQuietTurn(!near);
  const wanted = near || turn;
  const nearRef = useRef(near);
  nearRef.current = near;

  // Created and given its first option before the page paints, so a chart in
  // sight is drawn in the very frame that first shows the view around it: in
  // the desktop window a frame of a large view takes well over a hundred
  // milliseconds, and a chart drawn one frame later costs one more.
  useLayoutEffect(() => {
    const element = divRef.current;
    if (!element || !wanted) return undefined;
    const instance = echarts.init(element, undefined, { renderer });
    appliedFirst.current = false;
    firstAnimates.current = nearRef.current;
    const exposed = onDevelopmentServer();
    if (exposed) {
      window.__morvaneCharts = window.__morvaneCharts ?? {};
      window.__morvaneCharts[surfaceId] = instance;
    }
    onReadyRef.current?.(instance);
    setChart(instance);

    // The observer also reports the size the chart was created at; a resize
    // redraws the whole chart, so it runs only when the box really changed. A
    // hidden box (no size) keeps its drawing for when it is shown again.
    let drawnSize = [element.clientWidth, element.clientHeight];
    let frame = 0;
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            if (frame) cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() => {
              frame = 0;
              const size = [element.clientWidth, element.clientHeight];
              if (instance.isDisposed() || size[0] === 0 || size[1] === 0) return;
              if (size[0] === drawnSize[0] && size[1] === drawnSize[1]) return;
              drawnSize = size;
              instance.resize();
            });
          });
    observer?.observe(element);

    return () => {
      if (frame) cancelAnimationFrame(frame);
      observer?.disconnect();
      if (exposed && window.__morvaneCharts) delete window.__morvaneCharts[surfaceId];
      setChart(null);
      instance.dispose();
    };
  }, [renderer, surfaceId, wanted]);

  useEffect(() => {
    if (!chart || !onEvents) return undefined;
    // The library types an event's parameters as unknown; the charts read
    // them as ChartEventParams.
    const entries = Object.entries(onEvents).map(
      ([name, handler]) => [name, (params: unknown) => handler(params as ChartEventParams)] as const,
    );
    for (const [name, listener] of entries) chart.on(name, listener);
    return () => {
      if (chart.isDisposed()) return;
      for (const [name, listener] of entries) chart.off(name, listener);
    };
  }, [chart, onEvents]);

  useLayoutEffect(() => {
    if (!chart) return;
    // The first option animates in and is drawn at once; later updates (new
    // data, theme) redraw without animation in the chart's next frame.
    const labelled = keepAriaLabel(option, ariaLabel);
    const applied = appliedFirst.current || !firstAnimates.current ? { ...labelled, animation: false } : labelled;
    chart.setOption(applied, { notMerge: true, lazyUpdate: appliedFirst.current, silent: true });
    appliedFirst.current = true;
  }, [chart, option, ariaLabel]);

  const classes = className ? `echart-surface ${className}` : "echart-surface";
  return (
    <div
      ref={divRef}
      className={classes}
      data-echart="true"
      data-echart-id={surfaceId}
      data-chart-label={ariaLabel}
      aria-label={ariaLabel}
      role="img"
      style={{ height: typeof height === "number" ? `${height}px` : height }}
    />
  );
}
