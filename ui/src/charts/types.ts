import type { ChipPoint, EvPoint, SessionDay, TournamentRow } from "../backend/types";

export interface ChartPoint {
  label: string;
  value: number;
}

export interface LineSeries {
  label: string;
  color: string;
  points: ChartPoint[];
  dash?: boolean;
}

export type ValueFormatter = (value: number) => string;

export interface MultiLineChartProps {
  ariaLabel?: string;
  height?: number;
  series: LineSeries[];
  valueFormatter: ValueFormatter;
}

export interface BarChartProps {
  ariaLabel?: string;
  height?: number;
  points: ChartPoint[];
  tone?: "bounty";
  valueFormatter: ValueFormatter;
  onPointClick?: (label: string) => void;
}

export interface DayOfWeekPerformanceChartProps {
  height?: number;
  points: ChartPoint[];
  entries: number[];
  valueFormatter: ValueFormatter;
}

export interface SessionCashFlowGraphProps {
  series: LineSeries[];
  large?: boolean;
}

export interface SessionEvGraphProps {
  points: EvPoint[];
  large?: boolean;
}

export interface TournamentChipGraphProps {
  tournament: TournamentRow;
  chipHistory?: ChipPoint[];
}

export interface SessionCalendarProps {
  sessions: SessionDay[];
  selectedDate: string | null;
  onSelectDate: (date: string) => void;
}
