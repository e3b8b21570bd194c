import { CalendarDays, SlidersHorizontal } from "lucide-react";
import { useMemo } from "react";
import type { TournamentRow } from "../../backend/types";
import { BarChart, DayOfWeekPerformanceChart } from "../../charts";
import { CardHeader } from "../../components";
import { formatBaseMoney, formatNumber } from "../../format";
import { profitHistogram, weekdayPerformance } from "./deepDive";

export interface StatsDeepDiveProps {
  tournaments: readonly TournamentRow[];
}

const wholeNumber = (value: number) => formatNumber(value, 0);

export function StatsDeepDive({ tournaments }: StatsDeepDiveProps) {
  const histogram = useMemo(() => profitHistogram(tournaments), [tournaments]);
  const weekdays = useMemo(() => weekdayPerformance(tournaments), [tournaments]);
  return (
    <>
      <div className="retro-card">
        <CardHeader title="Profit/Loss Distribution" action={<SlidersHorizontal size={16} />} />
        <BarChart ariaLabel="Profit and loss distribution chart" height={360} points={histogram} valueFormatter={wholeNumber} />
      </div>
      <div className="retro-card">
        <CardHeader title="Day of Week Performance" action={<CalendarDays size={16} />} />
        <DayOfWeekPerformanceChart height={320} points={weekdays.points} entries={weekdays.entries} valueFormatter={formatBaseMoney} />
      </div>
    </>
  );
}
