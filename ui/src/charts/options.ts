// Option parts shared by every chart, so all charts draw axes, tooltips and controls alike.
import { formatDateTime, formatNumber, formatZoneTimeLabel, labelDateFor } from "../format";
import { exportCsv } from "./csv";
import { colourWithAlpha, type ChartTheme } from "./theme";
import type { CsvDescription } from "./types";

type Theme = Readonly<ChartTheme>;
type Formatter = (params: unknown) => string;

/**
 * Charts with more points than this appear without the entry animation: animating
 * hundreds of bars (each with its decal) repaints the whole chart on every frame
 * for a second, and the page stalls meanwhile.
 */
export const animatedPointLimit = 120;

export function entryAnimation(points: number): { animation?: false } {
  return points > animatedPointLimit ? { animation: false } : {};
}

export function chartGrid(theme: Theme, bottom: number) {
  return { left: 58, right: 22, top: 52, bottom, containLabel: true, borderColor: theme.border };
}

// Bars below zero in the loss colour, the rest in the profit colour.
export function lossProfitColours(theme: Theme) {
  return {
    type: "piecewise",
    show: false,
    seriesIndex: 0,
    pieces: [
      { lt: 0, color: theme.loss },
      { gte: 0, color: theme.profit },
    ],
  };
}

export function axisStyle(theme: Theme) {
  return {
    axisLine: { lineStyle: { color: theme.border } },
    axisTick: { lineStyle: { color: theme.borderSubtle } },
    axisLabel: { color: theme.muted, fontFamily: theme.fontMono, hideOverlap: true },
    splitLine: { lineStyle: { color: theme.borderSubtle, opacity: 0.25 } },
  };
}

/** The fewest decimals, from `least` up to `most`, that write the value exactly. */
export function exactDecimals(value: number, least: number, most: number): number {
  for (let decimals = least; decimals < most; decimals += 1) {
    const scaled = value * 10 ** decimals;
    if (Math.abs(scaled - Math.round(scaled)) < 1e-6 * Math.max(1, Math.abs(scaled))) return decimals;
  }
  return most;
}

// Ticks arrive rounded to the step between them: a tick shows its own decimals.
function tickLabel(value: number): string {
  return formatNumber(value, exactDecimals(value, 0, 8));
}

/**
 * A value axis whose labels and crosshair label are written in the page's
 * locale: left alone, the chart library groups its numbers with commas
 * whatever the locale (1,500 beside a page that writes 1.500).
 */
export function valueAxis(theme: Theme, options: Record<string, unknown> = {}, label: (value: number) => string = tickLabel) {
  const style = axisStyle(theme);
  return {
    type: "value" as const,
    ...style,
    ...options,
    axisLabel: { ...style.axisLabel, formatter: label },
    axisPointer: {
      label: {
        formatter: (params: { value?: unknown }) => {
          const value = Number(params.value);
          return Number.isFinite(value) ? formatNumber(value, Math.abs(value) >= 100 ? 0 : 2) : "";
        },
      },
    },
  };
}

export function axisTooltip(theme: Theme, formatter: Formatter) {
  return {
    trigger: "axis" as const,
    confine: true,
    appendToBody: true,
    axisPointer: {
      type: "cross" as const,
      lineStyle: { color: theme.ink, opacity: 0.5 },
      crossStyle: { color: theme.ink, opacity: 0.5 },
      label: { backgroundColor: theme.ink, color: theme.surface, fontFamily: theme.fontMono },
    },
    backgroundColor: theme.surface,
    borderColor: theme.border,
    borderWidth: 2,
    textStyle: { color: theme.ink, fontFamily: theme.fontMono, fontSize: 12 },
    extraCssText: "box-shadow: 0 10px 24px rgba(0, 0, 0, 0.16); border-radius: 12px;",
    formatter,
  };
}

export function scrollLegend(theme: Theme) {
  return {
    type: "scroll" as const,
    top: 0,
    left: 6,
    right: 230,
    itemWidth: 12,
    itemHeight: 8,
    textStyle: { color: theme.muted, fontFamily: theme.fontMono, fontSize: 12 },
  };
}

export const csvIcon =
  "path://M160 64h448l160 160v736H160V64zm416 32v160h160L576 96zM272 448h384v64H272v-64zm0 128h384v64H272v-64zm0 128h256v64H272v-64z";

export interface ToolboxPosition {
  top?: number;
  right?: number;
  bottom?: number;
  left?: number;
}

export function chartToolbox(theme: Theme, csv: CsvDescription | null, position: ToolboxPosition = {}) {
  const place: ToolboxPosition = {};
  if (position.bottom !== undefined) place.bottom = position.bottom;
  else place.top = position.top ?? 4;
  if (position.left !== undefined) place.left = position.left;
  else place.right = position.right ?? 4;

  const feature: Record<string, unknown> = { restore: {} };
  if (csv) {
    feature.myCsv = { show: true, title: "Export CSV", icon: csvIcon, onclick: () => exportCsv(csv) };
  }
  feature.saveAsImage = { backgroundColor: theme.surface, pixelRatio: 2 };

  return {
    ...place,
    itemGap: 8,
    itemSize: 12,
    iconStyle: { borderColor: theme.ink, opacity: 0.72 },
    emphasis: { iconStyle: { borderColor: theme.profit, opacity: 1 } },
    feature,
  };
}

/** `label` writes the slider's end values; left alone, the library writes times in the machine's zone and its own form. */
export function zoomControls(theme: Theme, enabled: boolean, label?: (value: number) => string) {
  if (!enabled) return [];
  return [
    { type: "inside" as const, throttle: 50 },
    {
      type: "slider" as const,
      bottom: 10,
      height: 18,
      backgroundColor: theme.surfaceInner,
      borderColor: theme.border,
      borderRadius: 3,
      brushSelect: false,
      showDataShadow: false,
      dataBackground: { lineStyle: { color: "transparent" }, areaStyle: { color: "transparent" } },
      selectedDataBackground: { lineStyle: { color: "transparent" }, areaStyle: { color: "transparent" } },
      fillerColor: colourWithAlpha(theme.profit, 0.2),
      handleIcon: "path://M2,0 L14,0 L14,32 L2,32 Z",
      handleSize: 18,
      handleStyle: { color: theme.surface, borderColor: theme.border, borderWidth: 2, shadowBlur: 0 },
      moveHandleSize: 6,
      moveHandleStyle: { color: colourWithAlpha(theme.ink, 0.16) },
      emphasis: {
        handleStyle: { color: theme.bounty, borderColor: theme.ink },
        moveHandleStyle: { color: colourWithAlpha(theme.ink, 0.2) },
      },
      textStyle: { color: theme.muted, fontFamily: theme.fontMono, fontSize: 10 },
      ...(label ? { labelFormatter: (value: number) => label(value) } : {}),
    },
  ];
}

/** A silent line at zero; named only where the chart's legend and tooltip should say so. */
export function breakEvenLine(name?: string) {
  return {
    silent: true,
    symbol: ["none", "none"],
    label: { show: false },
    data: [name ? { yAxis: 0, name } : { yAxis: 0 }],
  };
}

/**
 * Time axis labels in the display zone (the library itself only knows the machine's
 * zone). The library puts ticks as close as seconds apart and adds the ends of the
 * data as ticks of their own, so each label shows the time down to its tick's own
 * finest part, and the date whenever the data cross a day (the year when they cross
 * one): no two ticks read alike, zoomed in or not.
 */
export function zoneTimeAxisLabel(times: readonly string[]): (value: number) => string {
  const [first, last] = timeExtent(times);
  const date = labelDateFor(first, last);
  return (value) => formatZoneTimeLabel(value, date);
}

/** The zoom slider's end labels on a time axis: to the minute, dated as the axis labels are. */
export function zoneTimeZoomLabel(times: readonly string[]): (value: number) => string {
  const [first, last] = timeExtent(times);
  const date = labelDateFor(first, last);
  return (value) => formatZoneTimeLabel(Math.round(value), date, "minute");
}

/**
 * The crosshair's label on a time axis, in the display zone like the axis and the
 * tooltip; left alone, the library writes it in the machine's zone.
 */
export function zoneTimePointer() {
  return {
    label: {
      formatter: (params: { value?: unknown }) =>
        typeof params.value === "number" && Number.isFinite(params.value) ? formatDateTime(new Date(params.value).toISOString()) : "",
    },
  };
}

/** The first and the last readable instant of the texts; NaN for both when none is readable. */
export function timeExtent(times: readonly string[]): [number, number] {
  let first = Number.POSITIVE_INFINITY;
  let last = Number.NEGATIVE_INFINITY;
  for (const text of times) {
    const ms = Date.parse(text);
    if (!Number.isFinite(ms)) continue;
    if (ms < first) first = ms;
    if (ms > last) last = ms;
  }
  return last >= first ? [first, last] : [Number.NaN, Number.NaN];
}
