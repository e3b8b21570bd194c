import { useMemo } from "react";
import { formatDateTime, formatNumber } from "../format";
import { EChartSurface } from "./EChartSurface";
import { axisStyle, axisTooltip, chartGrid, chartToolbox, entryAnimation, timeSpan, zoneTimeLabel, zoneTimePointer, zoomControls } from "./options";
import { useChartTheme, type ChartTheme } from "./theme";
import { asParamList, tooltipBox } from "./tooltip";
import type { ChipPoint, TournamentChipGraphProps } from "./types";

/** [time, chips, bb, handId] */
export type ChipRow = [string, number, number, string];

export function usableChipRows(points: readonly ChipPoint[]): ChipRow[] {
  return points
    .filter((p) => Number.isFinite(p.chips) && p.chips > 0 && typeof p.t === "string" && Number.isFinite(Date.parse(p.t)))
    .map((p) => [p.t, p.chips, p.bb, p.handId ?? ""]);
}

export function compactChips(value: number): string {
  const size = Math.abs(value);
  if (size >= 1_000_000) return `${formatNumber(value / 1_000_000, 1)}M`;
  if (size >= 1_000) return `${formatNumber(value / 1_000, 1)}K`;
  return formatNumber(value, 0);
}

function finite(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function buildChipOption(theme: Readonly<ChartTheme>, rows: readonly ChipRow[]) {
  const many = rows.length > 60;
  return {
    ...entryAnimation(rows.length),
    aria: { enabled: true },
    color: [theme.profit],
    dataZoom: zoomControls(theme, many),
    dataset: { dimensions: ["time", "chips", "bb", "handId"], source: rows },
    grid: chartGrid(theme, many ? 64 : 34),
    legend: { show: false },
    toolbox: chartToolbox(theme, {
      filename: "chip-stack-history-chart.csv",
      headers: ["Time", "Chips", "BB", "Hand ID"],
      rows: rows.map((row) => [...row]),
    }),
    tooltip: axisTooltip(theme, (params) => {
      const row = rows[asParamList(params)[0]?.dataIndex ?? -1];
      if (!row) return "";
      return tooltipBox(formatDateTime(row[0]), [
        { label: "Chips", value: formatNumber(finite(row[1]), 0) },
        { label: "BB", value: formatNumber(finite(row[2]), 1) },
        { label: "Hand", value: row[3] || "-" },
      ]);
    }),
    xAxis: {
      type: "time",
      ...axisStyle(theme),
      axisLabel: { ...axisStyle(theme).axisLabel, formatter: zoneTimeLabel(timeSpan(rows.map((row) => row[0]))) },
      axisPointer: zoneTimePointer(),
    },
    yAxis: {
      type: "value",
      scale: true,
      ...axisStyle(theme),
      axisLabel: { ...axisStyle(theme).axisLabel, formatter: (value: number) => compactChips(value) },
    },
    series: [
      {
        type: "line",
        name: "Chips",
        encode: { x: "time", y: "chips" },
        step: "end",
        lineStyle: { width: 3 },
        symbolSize: 7,
        showSymbol: rows.length <= 120,
        markPoint: {
          data: [
            { type: "max", name: "High" },
            { type: "min", name: "Low" },
          ],
        },
      },
    ],
  };
}

export function TournamentChipGraph({ tournament, chipHistory }: TournamentChipGraphProps) {
  const theme = useChartTheme();
  const source = chipHistory ?? tournament.chipHistory ?? null;
  const rows = useMemo(() => usableChipRows(source ?? []), [source]);
  const option = useMemo(() => buildChipOption(theme, rows), [theme, rows]);
  if (rows.length < 2) return <div className="empty-dashed">No chip history data recorded.</div>;
  return (
    <EChartSurface
      ariaLabel="Chip stack history chart"
      className="morv-chart tournament-chip-echart"
      height="100%"
      option={option}
    />
  );
}
