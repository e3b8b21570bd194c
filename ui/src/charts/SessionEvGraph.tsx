import { useMemo } from "react";
import { formatDateTime, formatNumber } from "../format";
import { EChartSurface } from "./EChartSurface";
import { axisStyle, axisTooltip, breakEvenLine, chartGrid, chartToolbox, entryAnimation, scrollLegend, valueAxis, zoneTimeAxisLabel, zoneTimePointer, zoneTimeZoomLabel, zoomControls } from "./options";
import { evSeriesRows } from "./seriesBuilders";
import { useChartTheme, type ChartTheme } from "./theme";
import { asParamList, tooltipBox } from "./tooltip";
import type { EvRow, SessionEvGraphProps } from "./types";

function bb(value: unknown): string {
  const n = Number(value);
  return `${formatNumber(Number.isFinite(n) ? n : 0, 1)} BB`;
}

export function buildEvOption(theme: Readonly<ChartTheme>, rows: readonly EvRow[]) {
  const many = rows.length > 80;
  const showSymbol = rows.length <= 120;
  return {
    ...entryAnimation(rows.length),
    aria: { enabled: true },
    color: [theme.profit, theme.bounty],
    dataset: {
      dimensions: ["playedAt", "actualBb", "evBb", "handId", "tournamentId", "wasAllIn"],
      source: rows,
    },
    dataZoom: zoomControls(theme, many, zoneTimeZoomLabel(rows.map((row) => row[0]))),
    grid: chartGrid(theme, many ? 72 : 44),
    legend: scrollLegend(theme),
    toolbox: chartToolbox(theme, {
      filename: "actual-bb-versus-all-in-ev-bb-chart.csv",
      headers: ["Played At", "Actual BB", "EV BB", "Hand ID", "Tournament ID", "Was All In"],
      rows: rows.map((row) => [...row]),
    }),
    tooltip: axisTooltip(theme, (params) => {
      const list = asParamList(params);
      const first = rows[list[0]?.dataIndex ?? -1];
      const title = first ? `${formatDateTime(first[0])} // ${first[3]}` : "";
      const lines = list.map((param) => {
        const row = rows[param.dataIndex ?? -1];
        const value = row ? (param.seriesName === "EV" ? row[2] : row[1]) : 0;
        return { marker: typeof param.marker === "string" ? param.marker : "", label: param.seriesName ?? "", value: bb(value) };
      });
      return tooltipBox(title, lines);
    }),
    xAxis: {
      type: "time",
      ...axisStyle(theme),
      axisLabel: { ...axisStyle(theme).axisLabel, formatter: zoneTimeAxisLabel(rows.map((row) => row[0])) },
      axisPointer: zoneTimePointer(),
    },
    yAxis: valueAxis(theme, { scale: true }),
    series: [
      {
        type: "line",
        name: "Actual",
        encode: { x: "playedAt", y: "actualBb" },
        lineStyle: { width: 3 },
        markLine: breakEvenLine(),
        sampling: "lttb",
        showSymbol,
      },
      {
        type: "line",
        name: "EV",
        encode: { x: "playedAt", y: "evBb" },
        lineStyle: { width: 3, type: "dashed" },
        sampling: "lttb",
        showSymbol,
      },
    ],
  };
}

export function SessionEvGraph({ points, large = false }: SessionEvGraphProps) {
  const theme = useChartTheme();
  const rows = useMemo(() => evSeriesRows(points), [points]);
  const option = useMemo(() => buildEvOption(theme, rows), [theme, rows]);
  const frame = large ? "session-ev-graph large" : "session-ev-graph";
  return (
    <div className={frame}>
      {rows.length < 2 ? (
        <div className="empty-dashed compact-empty">No all-in EV timeline data imported yet.</div>
      ) : (
        <EChartSurface
          ariaLabel="Actual BB versus all-in EV BB chart"
          className="morv-chart"
          height={large ? 520 : 240}
          option={option}
        />
      )}
    </div>
  );
}
