import { useMemo } from "react";
import { formatNumber } from "../format";
import { EChartSurface } from "./EChartSurface";
import { axisStyle, axisTooltip, breakEvenLine, chartGrid, chartToolbox, lossProfitColours, scrollLegend, valueAxis } from "./options";
import { useChartTheme, type ChartTheme } from "./theme";
import { asParamList, tooltipRows } from "./tooltip";
import type { ChartPoint, DayOfWeekPerformanceChartProps, ValueFormatter } from "./types";

export interface WeekdayRow {
  label: string;
  count: number;
  total: number;
  average: number;
}

export function weekdayRows(points: readonly ChartPoint[], entries: readonly number[]): WeekdayRow[] {
  return points.map((point, i) => {
    const count = entries[i] ?? 0;
    return { label: point.label, count, total: point.value, average: count > 0 ? point.value / count : 0 };
  });
}

export function buildDayOfWeekOption(
  theme: Readonly<ChartTheme>,
  rows: readonly WeekdayRow[],
  valueFormatter: ValueFormatter,
) {
  return {
    aria: { enabled: true, decal: { show: true } },
    backgroundColor: "transparent",
    color: [theme.profit, theme.ink],
    grid: chartGrid(theme, 44),
    legend: scrollLegend(theme),
    toolbox: chartToolbox(theme, {
      filename: "day-of-week-performance-chart.csv",
      headers: ["Day", "Entries", "Total Net", "Average Per Entry"],
      rows: rows.map((r) => [r.label, r.count ?? 0, r.total ?? 0, r.average ?? 0]),
    }),
    tooltip: axisTooltip(theme, (params) => {
      const list = asParamList(params);
      const row = rows[list[0]?.dataIndex ?? -1];
      const label = row?.label ?? String(list[0]?.name ?? "");
      const title = `${label} // ${formatNumber(row?.count ?? 0)} entries`;
      return tooltipRows(list, title, valueFormatter);
    }),
    visualMap: lossProfitColours(theme),
    xAxis: { type: "category", data: rows.map((r) => r.label), ...axisStyle(theme) },
    yAxis: [valueAxis(theme, { scale: true }), valueAxis(theme, { scale: true })],
    series: [
      {
        type: "bar",
        name: "Total Net",
        yAxisIndex: 0,
        data: rows.map((r) => r.total),
        barMaxWidth: 42,
        itemStyle: { borderColor: theme.border, borderWidth: 1, borderRadius: [3, 3, 0, 0] },
        markLine: breakEvenLine(),
      },
      {
        type: "line",
        name: "Avg / Entry",
        yAxisIndex: 1,
        data: rows.map((r) => r.average),
        itemStyle: { color: theme.ink },
        lineStyle: { color: theme.ink, width: 3 },
        symbolSize: 9,
      },
    ],
  };
}

export function DayOfWeekPerformanceChart({ height = 320, points, entries, valueFormatter }: DayOfWeekPerformanceChartProps) {
  const theme = useChartTheme();
  const rows = useMemo(() => weekdayRows(points, entries), [points, entries]);
  const option = useMemo(() => buildDayOfWeekOption(theme, rows, valueFormatter), [theme, rows, valueFormatter]);
  if (points.length === 0) return <div className="empty-dashed compact-empty">No chart data available.</div>;
  return (
    <EChartSurface ariaLabel="Day of week performance chart" className="morv-chart" height={height} option={option} />
  );
}
