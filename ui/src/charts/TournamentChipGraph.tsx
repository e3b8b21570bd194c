import { useMemo } from "react";
import { formatDateTime, formatNumber } from "../format";
import { EChartSurface } from "./EChartSurface";
import { axisStyle, axisTooltip, chartGrid, chartToolbox, entryAnimation, exactDecimals, valueAxis, zoneTimeAxisLabel, zoneTimePointer, zoneTimeZoomLabel, zoomControls } from "./options";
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

const compactUnits = [
  { size: 1_000_000, suffix: "M", digits: 6 },
  { size: 1_000, suffix: "K", digits: 3 },
  { size: 1, suffix: "", digits: 0 },
];

function unitOf(value: number) {
  const size = Math.abs(value);
  return compactUnits.find((unit) => size >= unit.size) ?? compactUnits[compactUnits.length - 1];
}

/** The step the chart library puts between value ticks over a span (its "nice" number, about five ticks). */
function niceStep(span: number, ticks = 5): number {
  const raw = span / ticks;
  if (!(raw > 0) || !Number.isFinite(raw)) return 0;
  const power = 10 ** Math.floor(Math.log10(raw));
  const fraction = raw / power;
  const nice = fraction < 1.5 ? 1 : fraction < 2.5 ? 2 : fraction < 4 ? 3 : fraction < 7 ? 5 : 10;
  return nice * power;
}

/**
 * Labels of the chip axis in the compact form: millions with "M", thousands
 * with "K" (at least one decimal), plain counts below. They carry as many
 * decimals as the step between ticks needs (10.00K, 10.02K rather than 10.0K
 * twice) and, when zooming makes the ticks finer still, as the tick itself needs.
 */
export function chipAxisLabel(lowest: number, highest: number): (value: number) => string {
  const step = niceStep(highest - lowest);
  return (value) => {
    const unit = unitOf(value);
    const least = unit.size === 1 ? 0 : Math.max(1, exactDecimals(step / unit.size, 0, unit.digits));
    const scaled = value / unit.size;
    return `${formatNumber(scaled, exactDecimals(scaled, least, unit.digits))}${unit.suffix}`;
  };
}

function finite(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function buildChipOption(theme: Readonly<ChartTheme>, rows: readonly ChipRow[]) {
  const many = rows.length > 60;
  let lowest = Number.POSITIVE_INFINITY;
  let highest = Number.NEGATIVE_INFINITY;
  for (const row of rows) {
    lowest = Math.min(lowest, row[1]);
    highest = Math.max(highest, row[1]);
  }
  return {
    ...entryAnimation(rows.length),
    aria: { enabled: true },
    color: [theme.profit],
    dataZoom: zoomControls(theme, many, zoneTimeZoomLabel(rows.map((row) => row[0]))),
    dataset: { dimensions: ["time", "chips", "bb", "handId"], source: rows },
    grid: chartGrid(theme, many ? 64 : 34),
    legend: { show: false },
    // Top left, over the value labels: the marker of a peak at the right
    // end of the plot would cover it in the top right corner.
    toolbox: chartToolbox(
      theme,
      {
        filename: "chip-stack-history-chart.csv",
        headers: ["Time", "Chips", "BB", "Hand ID"],
        rows: rows.map((row) => [...row]),
      },
      { left: 4 },
    ),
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
      axisLabel: { ...axisStyle(theme).axisLabel, formatter: zoneTimeAxisLabel(rows.map((row) => row[0])) },
      axisPointer: zoneTimePointer(),
    },
    // Chips are whole: no tick between two counts.
    yAxis: valueAxis(theme, { scale: true, minInterval: 1 }, chipAxisLabel(lowest, highest)),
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
          // The library writes the marked value as it is (113125): a count is grouped.
          label: { formatter: (params: { value?: unknown }) => formatNumber(finite(params.value)) },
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
