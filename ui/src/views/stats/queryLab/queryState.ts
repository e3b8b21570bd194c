import type { QueryFilters, QueryGrouping, QueryMetric } from "./queryModel";

/** The Query Lab's inputs, held by the Stats view so they survive its tab switches. */
export interface QueryState extends QueryFilters {
  grouping: QueryGrouping;
  metric: QueryMetric;
  selectedGroup: string | null;
}

export const initialQueryState: QueryState = {
  grouping: "day",
  metric: "profit",
  search: "",
  searchMode: "and",
  startDate: "",
  endDate: "",
  minBuyIn: "",
  maxBuyIn: "",
  selectedGroup: null,
};

export type QueryInput = Omit<QueryState, "selectedGroup">;

export type QueryAction =
  | { type: "set"; changes: Partial<QueryInput> }
  | { type: "clear" }
  | { type: "select"; group: string };

const clearedFilters: Partial<QueryInput> = { search: "", searchMode: "and", startDate: "", endDate: "", minBuyIn: "", maxBuyIn: "" };

// Any changed input makes the marked bar stale, so the selection goes with it.
function apply(state: QueryState, changes: Partial<QueryInput>): QueryState {
  const next = { ...state, ...changes };
  const changed = (Object.keys(changes) as (keyof QueryInput)[]).some((key) => state[key] !== next[key]);
  if (!changed) return state;
  return { ...next, selectedGroup: null };
}

export function queryReducer(state: QueryState, action: QueryAction): QueryState {
  switch (action.type) {
    case "set":
      return apply(state, action.changes);
    case "clear":
      return apply(state, clearedFilters);
    case "select":
      return { ...state, selectedGroup: action.group };
  }
}
