import { CalendarDays, SlidersHorizontal } from "lucide-react";
import type { TournamentRow } from "../../backend/types";
import { BarChart, DayOfWeekPerformanceChart } from "../../charts";
import { CardHeader } from "../../components";
import { perList } from "../../components/perList";
import { formatBaseMoney, formatNumber, getBaseCurrency } from "../../format";
import { deepDiveFigures } from "./deepDive";

export interface StatsDeepDiveProps {
  tournaments: readonly TournamentRow[];
}

// Kept with the snapshot's entries: the tab is built anew each time it is shown.
// Its bins are labelled in the base currency.
const figuresOf = perList((entries: readonly TournamentRow[], _base: string) => deepDiveFigures(entries), (base) => base);

const wholeNumber = (value: number) => formatNumber(value, 0);

export function StatsDeepDive({ tournaments }: StatsDeepDiveProps) {
  const { histogram, weekdays } = figuresOf(tournaments, getBaseCurrency());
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
