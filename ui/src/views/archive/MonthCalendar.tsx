import { ChevronUp } from "lucide-react";
import { useMemo, useState } from "react";
import type { SessionDay } from "../../backend/types";
import { formatBaseMoney, formatDayLabel, formatNumber, formatSignedMoney, getBaseCurrency, localDateText } from "../../format";
import {
  dayBackground,
  dayTone,
  monthCells,
  monthNames,
  monthSummaryText,
  monthTotals,
  profitScale,
  referenceMonth,
  stepMonth,
  weekdayHeaders,
  type CalendarMonth,
} from "./calendarModel";

export interface MonthCalendarProps {
  sessions: readonly SessionDay[];
  selectedDate: string | null;
  onSelectDate: (date: string) => void;
}

const monthKey = (month: CalendarMonth) => `${month.year}-${month.month}`;

export function MonthCalendar({ sessions, selectedDate, onSelectDate }: MonthCalendarProps) {
  const reference = useMemo(() => referenceMonth(sessions, new Date()), [sessions]);
  const [shown, setShown] = useState(reference);
  // New data whose latest session lies in another month moves the calendar
  // there; otherwise the user's navigation survives reloads.
  const [seenReference, setSeenReference] = useState(monthKey(reference));
  if (seenReference !== monthKey(reference)) {
    setSeenReference(monthKey(reference));
    setShown(reference);
  }

  const byDate = useMemo(() => new Map(sessions.map((session) => [session.date, session])), [sessions]);
  const scale = useMemo(() => profitScale(sessions), [sessions]);
  const cells = useMemo(() => monthCells(shown), [shown]);
  const totals = monthTotals(cells, byDate);
  const today = localDateText(Date.now());
  const base = getBaseCurrency();

  return (
    <div className="month-cal">
      <div className="month-cal-header">
        <button type="button" aria-label="Previous month" className="btn-zine icon-only compact" onClick={() => setShown((month) => stepMonth(month, -1))}>
          <ChevronUp size={16} style={{ transform: "rotate(-90deg)" }} />
        </button>
        <div className="month-cal-title">
          <div>
            {monthNames[shown.month]} <strong>{shown.year}</strong>
          </div>
          <div className={totals.net >= 0 ? "month-cal-sub text-profit" : "month-cal-sub text-loss"}>{monthSummaryText(totals.net, totals.days)}</div>
        </div>
        <button type="button" aria-label="Next month" className="btn-zine icon-only compact" onClick={() => setShown((month) => stepMonth(month, 1))}>
          <ChevronUp size={16} style={{ transform: "rotate(90deg)" }} />
        </button>
        <button type="button" className="btn-zine compact month-cal-today" onClick={() => setShown(reference)}>
          Latest
        </button>
      </div>
      <div className="month-cal-grid">
        {weekdayHeaders.map((weekday) => (
          <div key={weekday} className="month-cal-weekday">
            {weekday}
          </div>
        ))}
        {cells.map((date, index) => {
          if (!date) return <div key={`blank-${index}`} className="month-cal-cell empty" />;
          const session = byDate.get(date);
          const classes = ["month-cal-cell"];
          if (session) classes.push("has-data", dayTone(session.profit));
          if (date === selectedDate) classes.push("selected");
          if (date === today) classes.push("today");
          const label = formatDayLabel(date);
          return (
            <button
              key={date}
              type="button"
              className={classes.join(" ")}
              style={session ? { background: dayBackground(session.profit, scale) } : undefined}
              title={session ? `${label} · ${formatSignedMoney(session.profit, base)} · ${formatNumber(session.tournaments)} entries` : label}
              onClick={() => onSelectDate(date)}
            >
              <span className="month-cal-day">{Number(date.slice(8, 10))}</span>
              {session ? <span className="month-cal-amt">{formatBaseMoney(session.profit)}</span> : null}
            </button>
          );
        })}
      </div>
    </div>
  );
}
