import { useCallback, useMemo, useRef } from "react";
import { formatBaseMoney, formatNumber, pageLocale } from "../format";
import { EChartSurface } from "./EChartSurface";
import type { ECharts } from "./echarts";
import { axisTooltip, chartToolbox } from "./options";
import { sessionCalendarRows } from "./seriesBuilders";
import { colourWithAlpha, useChartTheme, type ChartTheme } from "./theme";
import { tooltipBox, type TooltipParam } from "./tooltip";
import type { CalendarRow, SessionCalendarProps, SessionDay } from "./types";

export function calendarYear(sessions: readonly SessionDay[], now: Date = new Date()): number {
  let year = Number.NaN;
  for (const session of sessions) {
    const y = Number(session.date.slice(0, 4));
    if (Number.isFinite(y) && !(y <= year)) year = y;
  }
  return Number.isFinite(year) ? year : now.getFullYear();
}

/** The colour scale's reach: the 85th percentile of absolute profits, never below 20. */
export function calendarScale(sessions: readonly SessionDay[]): number {
  const sizes = sessions.map((s) => Math.abs(s.profit)).sort((a, b) => a - b);
  if (sizes.length === 0) return 20;
  const at = Math.min(sizes.length - 1, Math.floor(sizes.length * 0.85));
  return Math.max(20, sizes[at]);
}

export function calendarPieces(theme: Readonly<ChartTheme>, f: number) {
  return [
    { lt: -f, color: theme.loss },
    { gte: -f, lt: -f / 3, color: colourWithAlpha(theme.loss, 0.8) },
    { gte: -f / 3, lt: 0, color: colourWithAlpha(theme.loss, 0.55) },
    { value: 0, color: colourWithAlpha(theme.bounty, 0.68) },
    { gt: 0, lte: f / 3, color: colourWithAlpha(theme.profit, 0.55) },
    { gt: f / 3, lte: f, color: colourWithAlpha(theme.profit, 0.8) },
    { gt: f, color: theme.profit },
  ];
}

// Month and weekday names in the page's locale (the library's own are English),
// weekdays from Sunday on as the calendar wants them.
function calendarNames(): { months: string[]; days: string[] } {
  const month = new Intl.DateTimeFormat(pageLocale, { month: "short", timeZone: "UTC" });
  const weekday = new Intl.DateTimeFormat(pageLocale, { weekday: "narrow", timeZone: "UTC" });
  return {
    months: Array.from({ length: 12 }, (_, m) => month.format(Date.UTC(2024, m, 1))),
    // 2024-03-03 was a Sunday.
    days: Array.from({ length: 7 }, (_, d) => weekday.format(Date.UTC(2024, 2, 3 + d))),
  };
}
let names: ReturnType<typeof calendarNames> | undefined;

function localDateText(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/**
 * Maps a click to a session date. The calendar answers for any pixel, also in gaps and
 * margins, so a click only counts when it lands near the centre of a session's cell.
 */
export interface CalendarPixels {
  convertFromPixel(finder: { calendarIndex: number }, pixel: number[]): unknown;
  convertToPixel(finder: { calendarIndex: number }, date: string): unknown;
}

export function dateAtPixel(chart: CalendarPixels, x: number, y: number, dates: ReadonlySet<string>): string | null {
  let time: unknown;
  try {
    time = chart.convertFromPixel({ calendarIndex: 0 }, [x, y]);
  } catch {
    return null;
  }
  if (typeof time !== "number" || !Number.isFinite(time)) return null;
  const date = localDateText(time);
  if (!dates.has(date)) return null;
  let centre: unknown;
  try {
    centre = chart.convertToPixel({ calendarIndex: 0 }, date);
  } catch {
    centre = null;
  }
  if (Array.isArray(centre) && Number.isFinite(centre[0]) && Number.isFinite(centre[1])) {
    if (Math.abs(centre[0] - x) > 40 || Math.abs(centre[1] - y) > 12) return null;
  }
  return date;
}

export function buildCalendarOption(
  theme: Readonly<ChartTheme>,
  year: number,
  sessions: readonly SessionDay[],
  rows: readonly CalendarRow[],
  selectedDate: string | null | undefined,
) {
  const tooltip = axisTooltip(theme, (params) => {
    const row = (params as TooltipParam).value as CalendarRow | undefined;
    if (!Array.isArray(row)) return "";
    return tooltipBox(row[0], [
      { label: "Entries", value: formatNumber(row[2]) },
      { label: "Net", value: formatBaseMoney(row[1]) },
      { label: "Buy-ins", value: formatBaseMoney(row[3]) },
      { label: "Bounties", value: formatBaseMoney(row[5]) },
    ]);
  });
  names ??= calendarNames();
  return {
    aria: { enabled: true, decal: { show: false } },
    calendar: {
      range: String(year),
      left: 24,
      right: 88,
      top: 36,
      bottom: 48,
      cellSize: ["auto", 18],
      dayLabel: { color: theme.muted, fontFamily: theme.fontMono, nameMap: names.days },
      monthLabel: { color: theme.muted, fontFamily: theme.fontMono, nameMap: names.months },
      yearLabel: { color: theme.ink, fontFamily: theme.fontMono },
      itemStyle: { color: theme.surfaceInner, borderColor: theme.borderSubtle, borderWidth: 1 },
      splitLine: { lineStyle: { color: theme.border, width: 2 } },
    },
    visualMap: {
      type: "piecewise",
      seriesIndex: 0,
      dimension: 1,
      pieces: calendarPieces(theme, calendarScale(sessions)),
      orient: "horizontal",
      left: "center",
      bottom: 8,
      showLabel: false,
      itemWidth: 16,
      itemHeight: 12,
      itemGap: 2,
      selectedMode: false,
    },
    toolbox: chartToolbox(
      theme,
      {
        filename: "archive-session-calendar-heatmap.csv",
        headers: ["Date", "Net", "Entries", "Buy-ins", "Cashes", "Bounties"],
        rows: rows.map((row) => [...row]),
      },
      { top: 6, right: 8 },
    ),
    tooltip: { ...tooltip, trigger: "item" as const },
    series: [
      {
        type: "heatmap",
        name: "Session Net",
        coordinateSystem: "calendar",
        data: rows.map((row) => ({ value: row, selected: row[0] === selectedDate })),
        selectedMode: "single",
        select: { itemStyle: { borderColor: theme.ink, borderWidth: 3 } },
      },
    ],
  };
}

export function SessionCalendar({ sessions, selectedDate, onSelectDate }: SessionCalendarProps) {
  const theme = useChartTheme();
  const year = useMemo(() => calendarYear(sessions), [sessions]);
  const rows = useMemo(() => sessionCalendarRows(sessions), [sessions]);
  const option = useMemo(
    () => buildCalendarOption(theme, year, sessions, rows, selectedDate),
    [theme, year, sessions, rows, selectedDate],
  );

  // The click handler is installed once; it reads the latest dates and callback from here.
  const latest = useRef({ dates: new Set<string>(), onSelectDate });
  latest.current = { dates: new Set(sessions.map((s) => s.date)), onSelectDate };

  const onReady = useCallback((chart: ECharts) => {
    chart.getZr().on("click", (event: { offsetX: number; offsetY: number }) => {
      const date = dateAtPixel(chart as unknown as CalendarPixels, event.offsetX, event.offsetY, latest.current.dates);
      if (date) latest.current.onSelectDate(date);
    });
  }, []);

  if (sessions.length === 0) return <div className="empty-dashed compact-empty">No sessions yet.</div>;
  return (
    <div className="calendar-heatmap-card">
      <div className="calendar-heatmap-header">
        <span>{year} Sessions</span>
        {selectedDate ? <strong>{selectedDate}</strong> : null}
      </div>
      <EChartSurface
        ariaLabel="Archive session calendar heatmap"
        className="morv-chart calendar-heatmap"
        height={300}
        option={option}
        onReady={onReady}
      />
    </div>
  );
}
