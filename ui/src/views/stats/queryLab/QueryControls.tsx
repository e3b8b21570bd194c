import { Filter, RotateCcw, Search } from "lucide-react";
import { useId, type Dispatch } from "react";
import { CardHeader } from "../../../components";
import { queryGroupLabels, queryMetricLabels, quickRangeDates, type QuickRange } from "./queryModel";
import type { QueryAction, QueryInput, QueryState } from "./queryState";

export interface QueryControlsProps {
  state: QueryState;
  dispatch: Dispatch<QueryAction>;
  /** The newest entry time the quick ranges anchor on; null when no entry has one. */
  newestTime: () => number | null;
}

const quickRanges: ReadonlyArray<[QuickRange, string]> = [
  ["30d", "Last 30D"],
  ["90d", "Last 90D"],
  ["ytd", "YTD"],
];

const choiceClass = (active: boolean) => (active ? "btn-zine overview-filter-button active" : "btn-zine overview-filter-button");

export function QueryControls({ state, dispatch, newestTime }: QueryControlsProps) {
  const id = useId();
  const set = (changes: Partial<QueryInput>) => dispatch({ type: "set", changes });

  return (
    <div className="retro-card">
      <CardHeader title="Ad Hoc Query Lab" action={<Filter size={16} />} />
      <div className="stats-lab-toolbar">
        <div className="stats-lab-pill-row">
          {quickRanges.map(([range, label]) => (
            <button
              key={range}
              type="button"
              className="btn-zine compact"
              onClick={() => {
                const newest = newestTime();
                if (newest != null) set(quickRangeDates(range, newest));
              }}
            >
              {label}
            </button>
          ))}
          <button type="button" className="btn-zine compact" onClick={() => dispatch({ type: "clear" })}>
            <RotateCcw size={14} /> Clear Filters
          </button>
        </div>
        <span className="stats-lab-note">Source: cached local historical archive index only. Live tournaments excluded.</span>
      </div>
      <div className="stats-lab-controls">
        <div className="stats-lab-field stats-lab-button-field">
          <span className="stats-lab-label">Group By</span>
          <div className="stats-lab-button-group">
            {queryGroupLabels.map(([grouping, label]) => (
              <button key={grouping} type="button" className={choiceClass(state.grouping === grouping)} onClick={() => set({ grouping })}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="stats-lab-field stats-lab-button-field">
          <span className="stats-lab-label">Metric</span>
          <div className="stats-lab-button-group">
            {queryMetricLabels.map(([metric, label]) => (
              <button key={metric} type="button" className={choiceClass(state.metric === metric)} onClick={() => set({ metric })}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="stats-lab-field">
          <label className="stats-lab-label" htmlFor={`${id}-start`}>
            Start Date
          </label>
          <input id={`${id}-start`} type="date" value={state.startDate} onChange={(event) => set({ startDate: event.target.value })} />
        </div>
        <div className="stats-lab-field">
          <label className="stats-lab-label" htmlFor={`${id}-end`}>
            End Date
          </label>
          <input id={`${id}-end`} type="date" value={state.endDate} onChange={(event) => set({ endDate: event.target.value })} />
        </div>
        <div className="stats-lab-field">
          <label className="stats-lab-label" htmlFor={`${id}-min`}>
            Min Buy-In
          </label>
          <input
            id={`${id}-min`}
            type="text"
            inputMode="decimal"
            placeholder="0.00"
            value={state.minBuyIn}
            onChange={(event) => set({ minBuyIn: event.target.value })}
          />
        </div>
        <div className="stats-lab-field">
          <label className="stats-lab-label" htmlFor={`${id}-max`}>
            Max Buy-In
          </label>
          <input
            id={`${id}-max`}
            type="text"
            inputMode="decimal"
            placeholder="215.00"
            value={state.maxBuyIn}
            onChange={(event) => set({ maxBuyIn: event.target.value })}
          />
        </div>
        <div className="stats-lab-field stats-lab-search-field">
          <label className="stats-lab-label" htmlFor={`${id}-search`}>
            Search
          </label>
          <div className="stats-lab-search">
            <Search size={16} className="stats-lab-search-icon" />
            <input
              id={`${id}-search`}
              type="text"
              placeholder="Tournament name or ID"
              value={state.search}
              onChange={(event) => set({ search: event.target.value })}
            />
          </div>
        </div>
        <div className="stats-lab-field">
          <span className="stats-lab-label">Search Match</span>
          <div className="stats-lab-button-group">
            <button type="button" className={choiceClass(state.searchMode === "and")} onClick={() => set({ searchMode: "and" })}>
              AND
            </button>
            <button type="button" className={choiceClass(state.searchMode === "or")} onClick={() => set({ searchMode: "or" })}>
              OR
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
