import { useMemo } from "react";
import { EChartSurface } from "./EChartSurface";
import { csvFileName } from "./csv";
import { axisStyle, axisTooltip, breakEvenLine, chartGrid, chartToolbox, entryAnimation, scrollLegend, valueAxis, zoomControls } from "./options";
import { seriesLabels } from "./seriesBuilders";
import { resolveColour, useChartTheme, type ChartTheme } from "./theme";
import { asParamList, tooltipRows } from "./tooltip";
import type { LineSeries, MultiLineChartProps, ValueFormatter } from "./types";

const datedLabel = /^\d{4}-\d{2}-\d{2}/;

function labelInstant(label: string): number {
  const full = Date.parse(label);
  if (Number.isFinite(full)) return full;
  const day = Date.parse(label.slice(0, 10));
  return Number.isFinite(day) ? day : 0;
}

export function lineCategories(series: readonly LineSeries[]): string[] {
  const labels = seriesLabels(series);
  if (labels.length > 0 && labels.every((label) => datedLabel.test(label))) {
    return labels
      .map((label) => ({ label, at: labelInstant(label) }))
      .sort((a, b) => a.at - b.at)
      .map((entry) => entry.label);
  }
  return labels;
}

/** Each series' value per category: its first point with that label, or null for a gap. */
export function lineValues(series: LineSeries, categories: readonly string[]): (number | null)[] {
  const first = new Map<string, number>();
  for (const point of series.points) if (!first.has(point.label)) first.set(point.label, point.value);
  return categories.map((category) => first.get(category) ?? null);
}

export function buildMultiLineOption(
  theme: Readonly<ChartTheme>,
  ariaLabel: string,
  drawn: readonly LineSeries[],
  valueFormatter: ValueFormatter,
) {
  const categories = lineCategories(drawn);
  const values = drawn.map((s) => lineValues(s, categories));
  const count = categories.length;
  return {
    ...entryAnimation(count),
    aria: { enabled: true, decal: { show: true } },
    backgroundColor: "transparent",
    color: drawn.map((s) => resolveColour(s.color, theme)),
    dataZoom: zoomControls(theme, count > 30),
    grid: chartGrid(theme, count > 35 ? 72 : 44),
    legend: scrollLegend(theme),
    toolbox: chartToolbox(theme, {
      filename: csvFileName(ariaLabel),
      headers: ["Label", ...drawn.map((s) => s.label)],
      rows: categories.map((category, i) => [category, ...values.map((v) => v[i] ?? "")]),
    }),
    tooltip: axisTooltip(theme, (params) => {
      const list = asParamList(params);
      return tooltipRows(list, String(list[0]?.name ?? ""), valueFormatter);
    }),
    xAxis: { type: "category", data: categories, boundaryGap: false, ...axisStyle(theme) },
    yAxis: valueAxis(theme, { scale: true }),
    series: drawn.map((s, i) => ({
      type: "line",
      name: s.label,
      data: values[i],
      lineStyle: { width: 3, type: s.dash ? "dashed" : "solid" },
      markLine: breakEvenLine("Break Even"),
      emphasis: { focus: "series" },
      sampling: "lttb",
      symbolSize: 7,
      showSymbol: count <= 80,
      universalTransition: true,
    })),
  };
}

export function MultiLineChart({ ariaLabel = "Line chart", height = 260, series, valueFormatter }: MultiLineChartProps) {
  const theme = useChartTheme();
  const drawn = useMemo(() => series.filter((s) => s.points.length >= 2), [series]);
  const option = useMemo(
    () => buildMultiLineOption(theme, ariaLabel, drawn, valueFormatter),
    [theme, ariaLabel, drawn, valueFormatter],
  );
  if (drawn.length === 0) {
    return <div className="empty-dashed compact-empty">Need at least two results to draw this chart.</div>;
  }
  return <EChartSurface ariaLabel={ariaLabel} className="morv-chart" height={height} option={option} />;
}
