// What the Adjust view keeps across visits for the life of the page: its
// filters, sort, page size, selected entry and currency toggle. Nothing of
// it is stored.
import type { AdjustFilters } from "./adjustRows";

export type PageSize = 50 | 100 | 250;

export interface AdjustState extends AdjustFilters {
  pageSize: PageSize;
  selectedKey: string | null;
  showBase: boolean;
}

export const defaultAdjustState: Readonly<AdjustState> = {
  query: "",
  statusFilter: "all",
  issueFilter: "needsInfo",
  startDate: "",
  endDate: "",
  sortField: "time",
  sortDir: "desc",
  pageSize: 100,
  selectedKey: null,
  showBase: false,
};

let kept: AdjustState = { ...defaultAdjustState };

export function readAdjustState(): AdjustState {
  return kept;
}

export function writeAdjustState(state: AdjustState): void {
  kept = state;
}

export function resetAdjustState(): void {
  kept = { ...defaultAdjustState };
}

/** The filter fields reset by "Clear" and the Records tile; sort, page size and the toggle stay. */
export function clearedFilters(state: AdjustState): AdjustState {
  return { ...state, query: "", statusFilter: "all", issueFilter: "all", startDate: "", endDate: "" };
}

export function filtersCleared(state: AdjustState): boolean {
  return (
    state.statusFilter === "all" &&
    state.issueFilter === "all" &&
    state.startDate === "" &&
    state.endDate === "" &&
    state.query === ""
  );
}
