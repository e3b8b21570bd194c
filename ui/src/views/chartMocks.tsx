// Stand-ins for the lazily loaded charts in view tests: each renders its
// inputs as plain elements, and a bar chart's bars are buttons so a test can
// click one.
interface Point {
  label: string;
  value: number;
}

export function BarChart(props: { ariaLabel?: string; points: Point[]; onPointClick?: (label: string) => void; valueFormatter: (v: number) => string }) {
  return (
    <div data-chart="bar" aria-label={props.ariaLabel}>
      {props.points.map((point) => (
        <button key={point.label} type="button" data-value={point.value} onClick={() => props.onPointClick?.(point.label)}>
          {point.label}={props.valueFormatter(point.value)}
        </button>
      ))}
    </div>
  );
}

export function MultiLineChart(props: { ariaLabel?: string; series: { label: string; points: Point[] }[] }) {
  return (
    <div data-chart="line" aria-label={props.ariaLabel ?? "Line chart"}>
      {props.series.map((series) => (
        <div key={series.label} data-series={series.label}>
          {series.points.map((point) => `${point.label}:${point.value}`).join(";")}
        </div>
      ))}
    </div>
  );
}

export function DayOfWeekPerformanceChart(props: { points: Point[]; entries: number[] }) {
  return <div data-chart="weekday">{props.points.map((point, i) => `${point.label}:${point.value}:${props.entries[i]}`).join(";")}</div>;
}

export function SessionCalendar(props: { sessions: { date: string }[]; onSelectDate: (date: string) => void }) {
  return (
    <div data-chart="calendar">
      {props.sessions.map((session) => (
        <button key={session.date} type="button" onClick={() => props.onSelectDate(session.date)}>
          heat {session.date}
        </button>
      ))}
    </div>
  );
}

export function SessionCashFlowGraph(props: { series: unknown[]; large?: boolean }) {
  return <div data-chart="cash" data-large={props.large ? "yes" : "no"} data-series={props.series.length} />;
}

export function SessionEvGraph(props: { points: unknown[]; large?: boolean }) {
  return <div data-chart="ev" data-large={props.large ? "yes" : "no"} data-points={props.points.length} />;
}

export function TournamentChipGraph(props: { chipHistory?: unknown[] }) {
  return <div data-chart="chip" data-points={props.chipHistory?.length ?? 0} />;
}
