import { useMemo } from "react";
import { EChartSurface, type ChartEventHandler } from "./EChartSurface";
import { csvFileName } from "./csv";
import {
  axisStyle,
  axisTooltip,
  breakEvenLine,
  chartGrid,
  chartToolbox,
  entryAnimation,
  lossProfitColours,
  valueAxis,
  zoomControls,
} from "./options";
import { useChartTheme, type ChartTheme } from "./theme";
import { asParamList, tooltipRows } from "./tooltip";
import type { BarChartProps, ChartPoint, ValueFormatter } from "./types";

export function buildBarOption(
  theme: Readonly<ChartTheme>,
  ariaLabel: string,
  points: readonly ChartPoint[],
  tone: "bounty" | undefined,
  valueFormatter: ValueFormatter,
) {
  const wide = points.length > 18;
  return {
    ...entryAnimation(points.length),
    aria: { enabled: true, decal: { show: true } },
    backgroundColor: "transparent",
    color: [tone === "bounty" ? theme.bounty : theme.profit, theme.ink],
    dataZoom: zoomControls(theme, wide),
    grid: chartGrid(theme, wide ? 72 : 44),
    legend: { show: false },
    toolbox: chartToolbox(theme, {
      filename: csvFileName(ariaLabel),
      headers: ["Label", "Value"],
      rows: points.map((p) => [p.label, p.value]),
    }),
    tooltip: axisTooltip(theme, (params) => {
      const list = asParamList(params);
      return tooltipRows(list, String(list[0]?.name ?? ""), valueFormatter);
    }),
    ...(tone === "bounty"
      ? {}
      : {
          visualMap: lossProfitColours(theme),
        }),
    xAxis: { type: "category", data: points.map((p) => p.label), ...axisStyle(theme) },
    yAxis: valueAxis(theme),
    series: [
      {
        type: "bar",
        name: "Value",
        data: points.map((p) => p.value),
        barMaxWidth: 36,
        itemStyle: { borderColor: theme.border, borderWidth: 1, borderRadius: [3, 3, 0, 0] },
        markLine: breakEvenLine("Break Even"),
        emphasis: { focus: "series" },
        universalTransition: true,
      },
    ],
  };
}

export function BarChart({
  ariaLabel = "Bar chart",
  height = 260,
  points,
  tone,
  valueFormatter,
  onPointClick,
}: BarChartProps) {
  const theme = useChartTheme();
  const option = useMemo(
    () => buildBarOption(theme, ariaLabel, points, tone, valueFormatter),
    [theme, ariaLabel, points, tone, valueFormatter],
  );
  const onEvents = useMemo<Record<string, ChartEventHandler> | undefined>(
    () =>
      onPointClick
        ? {
            click: (params) => {
              if (params.componentType === "series" && typeof params.name === "string") onPointClick(params.name);
            },
          }
        : undefined,
    [onPointClick],
  );
  if (points.length === 0) return <div className="empty-dashed compact-empty">No chart data available.</div>;
  return <EChartSurface ariaLabel={ariaLabel} className="morv-chart" height={height} option={option} onEvents={onEvents} />;
}
