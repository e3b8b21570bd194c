import type { ChipPoint, EvPoint, SessionDay, TournamentRow } from "../backend/types";

export type { ChipPoint, EvPoint, SessionDay };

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
  tournament: Pick<TournamentRow, "chipHistory">;
  chipHistory?: readonly ChipPoint[];
}

export interface SessionCalendarProps {
  sessions: readonly SessionDay[];
  selectedDate: string | null;
  onSelectDate: (date: string) => void;
}

/** The entry fields the cash-flow series reads. */
export type CashFlowEntry = Pick<
  TournamentRow,
  "startTime" | "endTime" | "lastPlayedAt" | "baseBuyIn" | "basePrizeAmount" | "baseBountiesWon"
>;

/** [playedAt, cumulative actual BB, cumulative EV BB, handId, tournamentId, wasAllIn as 1 or 0] */
export type EvRow = [string, number, number, string, string, number];

/** [date, profit, tournaments, buyIns, cashes, bounties] */
export type CalendarRow = [string, number, number, number, number, number];

export type CsvValue = string | number | boolean | null | undefined;

export interface CsvDescription {
  filename: string;
  headers: string[];
  rows: CsvValue[][];
}
