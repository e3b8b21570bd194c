// The chart script: loaded on the first chart render only (see lazy.tsx).
import type {
  BarChartProps,
  DayOfWeekPerformanceChartProps,
  MultiLineChartProps,
  SessionCalendarProps,
  SessionCashFlowGraphProps,
  SessionEvGraphProps,
  TournamentChipGraphProps,
} from "./types";

function Pending({ label }: { label: string }) {
  return <div className="empty-dashed compact-empty" data-chart={label}>{label}</div>;
}

export const BarChart = (props: BarChartProps) => <Pending label={props.ariaLabel ?? "Bar chart"} />;
export const DayOfWeekPerformanceChart = (_props: DayOfWeekPerformanceChartProps) => (
  <Pending label="Day of week performance chart" />
);
export const MultiLineChart = (props: MultiLineChartProps) => <Pending label={props.ariaLabel ?? "Line chart"} />;
export const SessionCalendar = (_props: SessionCalendarProps) => <Pending label="Archive session calendar heatmap" />;
export const SessionCashFlowGraph = (_props: SessionCashFlowGraphProps) => <Pending label="Session cash flow chart" />;
export const SessionEvGraph = (_props: SessionEvGraphProps) => <Pending label="Actual BB versus all-in EV BB chart" />;
export const TournamentChipGraph = (_props: TournamentChipGraphProps) => <Pending label="Chip stack history chart" />;
