import { ChartColumn, TrendingUp } from "lucide-react";
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, type Dispatch } from "react";
import type { TournamentRow } from "../../../backend/types";
import { BarChart, MultiLineChart } from "../../../charts";
import { CardHeader, EmptyState, KpiTile } from "../../../components";
import { perList } from "../../../components/perList";
import { useNear } from "../../../components/useNear";
import { ResultsTable } from "../../../components/ResultsTable";
import type { LineSeries } from "../../../charts/types";
import { formatBaseMoney, formatMoney, formatNumber, formatPercent, formatSignedMoney, getBaseCurrency } from "../../../format";
import {
  entryTimeRange,
  filterQueryRows,
  formatQueryMetric,
  groupQueryRows,
  prepareSearchTexts,
  queryGroupKey,
  queryGroupLabels,
  queryGroupsSpanYears,
  queryMetricLabels,
  querySummary,
  queryTimelinePoints,
  validateQuery,
  type QueryFilters,
  type QueryGrouping,
  type QueryMetric,
} from "./queryModel";
import { QueryControls } from "./QueryControls";
import type { QueryAction, QueryState } from "./queryState";

export interface QueryLabProps {
  tournaments: readonly TournamentRow[];
  state: QueryState;
  dispatch: Dispatch<QueryAction>;
}

const labelOf = <K,>(table: ReadonlyArray<readonly [K, string]>, key: K) => table.find(([k]) => k === key)?.[1] ?? "";

// Makes every row's search text while the page is idle, so the first keystroke
// searches as fast as the next ones.
function useSearchTextsAhead(tournaments: readonly TournamentRow[]) {
  useEffect(() => {
    if (typeof requestIdleCallback !== "function") return undefined;
    let handle = 0;
    const step = (deadline: IdleDeadline) => {
      if (!prepareSearchTexts(tournaments, () => deadline.timeRemaining() > 1)) handle = requestIdleCallback(step);
    };
    handle = requestIdleCallback(step);
    return () => cancelIdleCallback(handle);
  }, [tournaments]);
}

// Kept with the list each is made from: the tab shown again, or rendered again
// with inputs that did not change, filters, sums, sorts and groups nothing anew.
const noResults: readonly TournamentRow[] = [];
const newestEntryTime = perList(entryTimeRange);
const resultsOf = perList(
  (entries: readonly TournamentRow[], filters: QueryFilters) => filterQueryRows(entries, filters),
  (filters) => JSON.stringify([filters.startDate, filters.endDate, filters.minBuyIn, filters.maxBuyIn, filters.search, filters.searchMode]),
  8,
);
const summaryOf = perList(querySummary);
const timelineOf = perList((results: readonly TournamentRow[]): LineSeries[] => [
  { label: "Cumulative Net", color: "var(--c-ink)", points: queryTimelinePoints(results) },
]);
const groupsOf = perList(groupQueryRows, (grouping: QueryGrouping, metric: QueryMetric) => `${grouping}|${metric}`, 8);
const spansYearsOf = perList(queryGroupsSpanYears, (grouping: QueryGrouping) => grouping, 4);

export function QueryLab({ tournaments, state, dispatch }: QueryLabProps) {
  useSearchTextsAhead(tournaments);
  const { startDate, endDate, minBuyIn, maxBuyIn, search, searchMode, grouping, metric, selectedGroup } = state;
  // Read only when a quick range is chosen.
  const newestTime = useCallback(() => newestEntryTime(tournaments), [tournaments]);
  const message = useMemo(() => validateQuery({ startDate, endDate, minBuyIn, maxBuyIn, search, searchMode }), [startDate, endDate, minBuyIn, maxBuyIn, search, searchMode]);
  const results = message ? noResults : resultsOf(tournaments, { startDate, endDate, minBuyIn, maxBuyIn, search, searchMode });
  const summary = summaryOf(results);
  // The figures and the table follow each keystroke at once; the two charts, which
  // take far longer to redraw, follow in a deferred render that a newer input replaces.
  // Charts that come back after a message or an empty result start with the new input.
  const current = useMemo(() => ({ results, grouping, metric }), [results, grouping, metric]);
  const deferred = useDeferredValue(current);
  const charted = deferred.results.length > 0 ? deferred : current;
  const timeline = timelineOf(charted.results);
  // The grouped chart sits below the first screen: its groups are made once it
  // scrolls near, and an empty box of its size stands in for it until then.
  const groupedCard = useRef<HTMLDivElement>(null);
  const groups = useNear(groupedCard, results.length > 0) ? groupsOf(charted.results, charted.grouping, charted.metric) : null;
  // A selected key is a bar's label: with the year when the bars carry it.
  const highlightRow = useMemo(() => {
    if (selectedGroup == null) return undefined;
    const withYear = spansYearsOf(results, grouping);
    return (row: TournamentRow) => queryGroupKey(row, grouping, withYear)?.key === selectedGroup;
  }, [selectedGroup, grouping, results]);
  const metricFormatter = useMemo(() => formatQueryMetric(charted.metric), [charted.metric]);
  const selectGroup = useCallback((label: string) => dispatch({ type: "select", group: label }), [dispatch]);
  const base = getBaseCurrency();
  const metricLabel = labelOf(queryMetricLabels, metric);
  const groupingLabel = labelOf(queryGroupLabels, grouping).toLowerCase();

  const renderResults = () => {
    if (message) return <EmptyState>{message}</EmptyState>;
    if (results.length === 0) return <EmptyState>No historical tournaments match the current filters.</EmptyState>;
    const tone = (value: number) => (value >= 0 ? "profit" : "loss");
    return (
      <>
        <div className="stats-lab-summary-grid">
          <KpiTile label="Entries" value={formatNumber(summary.entries, 0)} />
          <KpiTile label="Net Profit" value={formatSignedMoney(summary.profit, base)} tone={tone(summary.profit)} />
          <KpiTile label="ROI" value={formatPercent(summary.roi)} tone={tone(summary.roi)} />
          <KpiTile label="Avg Buy-In" value={formatMoney(summary.avgBuyIn, base)} />
        </div>
        <div className="retro-card">
          <CardHeader title="Filtered Timeline" action={<TrendingUp size={16} />} />
          <p className="stats-lab-note">Cumulative net profit across the filtered local result set.</p>
          <MultiLineChart ariaLabel="Filtered timeline chart" height={320} series={timeline} valueFormatter={formatBaseMoney} />
        </div>
        <div className="retro-card" ref={groupedCard}>
          <CardHeader title="Grouped View" action={<ChartColumn size={16} />} />
          <p className="stats-lab-note">
            {metricLabel} by {groupingLabel}.
          </p>
          {groups ? (
            <BarChart
              ariaLabel="Grouped query chart"
              height={320}
              points={groups}
              valueFormatter={metricFormatter}
              onPointClick={selectGroup}
            />
          ) : (
            <div className="echart-surface morv-chart" role="img" aria-label="Grouped query chart" style={{ height: 320 }} />
          )}
        </div>
        <ResultsTable
          tournaments={results}
          title={selectedGroup == null ? "Query Results" : `Query Results // ${selectedGroup}`}
          valueMode="money"
          highlightRow={highlightRow}
        />
      </>
    );
  };

  return (
    <>
      <QueryControls state={state} dispatch={dispatch} newestTime={newestTime} />
      {renderResults()}
    </>
  );
}
