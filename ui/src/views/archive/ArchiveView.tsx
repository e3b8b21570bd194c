import { CalendarDays, ChartColumn } from "lucide-react";
import { useMemo, useState } from "react";
import { SessionCalendar } from "../../charts";
import type { TournamentRow } from "../../backend/types";
import { EmptyState, KpiTile } from "../../components";
import { perList } from "../../components/perList";
import { ResultsTable } from "../../components/ResultsTable";
import { formatDayLabel, formatMoney, formatPercent, formatSignedMoney, getBaseCurrency } from "../../format";
import { calendarLayoutKey, dayFigures, groupByAccountingDay, layoutFromStorage, type CalendarLayout } from "./calendarModel";
import { LineKpiCard } from "./LineKpiCard";
import { MonthCalendar } from "./MonthCalendar";
import type { SnapshotViewProps } from "../types";

// Storage may be unavailable (private mode, a locked-down web view): the
// layout then starts as the month calendar and is not remembered.
function readLayout(): CalendarLayout {
  try {
    return layoutFromStorage(window.localStorage.getItem(calendarLayoutKey));
  } catch {
    return "month";
  }
}

function storeLayout(layout: CalendarLayout) {
  try {
    window.localStorage.setItem(calendarLayoutKey, layout);
  } catch {
    // Not remembered; nothing to report.
  }
}

// Grouped once per snapshot, the first time a day is opened.
const noEntries: readonly TournamentRow[] = [];
const entriesByDay = perList(groupByAccountingDay);

export function ArchiveView({ snapshot }: SnapshotViewProps) {
  const [layout, setLayout] = useState<CalendarLayout>(readLayout);
  const [selectedDate, setSelectedDate] = useState<string | null>(null);
  const { sessions, tournaments } = snapshot;

  const sessionsByDate = useMemo(() => new Map(sessions.map((session) => [session.date, session])), [sessions]);
  const dayEntries = selectedDate ? (entriesByDay(tournaments).get(selectedDate) ?? noEntries) : noEntries;
  const day = selectedDate ? sessionsByDate.get(selectedDate) : undefined;
  const base = getBaseCurrency();

  const chooseLayout = (next: CalendarLayout) => {
    setLayout(next);
    storeLayout(next);
  };

  const renderDay = () => {
    if (!day) return <EmptyState>No detailed records found for this date.</EmptyState>;
    const figures = dayFigures(day, dayEntries);
    const tone = day.profit >= 0 ? "profit" : "loss";
    return (
      <>
        <div className="retro-kpi-grid archive-kpi-grid">
          <KpiTile label="Net Profit" value={formatSignedMoney(day.profit, base)} tone={tone} />
          <LineKpiCard
            lines={[
              ["ROI", formatPercent(figures.roi), tone],
              ["ITM", formatPercent(figures.itm)],
            ]}
          />
          <LineKpiCard
            lines={[
              ["ENTRIES", String(day.tournaments)],
              ["BEST", formatMoney(figures.best, base), "bounty"],
            ]}
          />
          <LineKpiCard
            lines={[
              ["Buyins", formatMoney(day.buyIns, base)],
              ["Cashes", formatMoney(day.cashes, base), "profit"],
              ["Bounties", formatMoney(day.bounties, base), "bounty"],
            ]}
          />
        </div>
        <ResultsTable tournaments={dayEntries} />
      </>
    );
  };

  return (
    <div className="page-archive stack-sm">
      <div className="calendar-widget-shell">
        <div className="calendar-layout-toggle">
          <button type="button" className={layout === "month" ? "btn-zine compact active" : "btn-zine compact"} onClick={() => chooseLayout("month")}>
            <CalendarDays size={14} /> Calendar
          </button>
          <button type="button" className={layout === "heatmap" ? "btn-zine compact active" : "btn-zine compact"} onClick={() => chooseLayout("heatmap")}>
            <ChartColumn size={14} /> Heatmap
          </button>
        </div>
        {layout === "month" ? (
          <MonthCalendar sessions={sessions} selectedDate={selectedDate} onSelectDate={setSelectedDate} />
        ) : (
          <SessionCalendar sessions={sessions} selectedDate={selectedDate} onSelectDate={setSelectedDate} />
        )}
      </div>
      {selectedDate ? (
        <div className="archive-details">
          <div className="archive-day-header">
            <div>
              <div className="text-muted overline">Viewing Session</div>
              <h2>{formatDayLabel(selectedDate)}</h2>
            </div>
            <button type="button" className="btn-zine compact" onClick={() => setSelectedDate(null)}>
              Close
            </button>
          </div>
          {renderDay()}
        </div>
      ) : (
        <div className="archive-select-hint">Select a date in the calendar to view full session details.</div>
      )}
    </div>
  );
}
