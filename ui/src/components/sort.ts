export type SortDirection = "asc" | "desc";

export interface SortState<K extends string = string> {
  key: K;
  direction: SortDirection;
}

// The current key flips its direction; another key starts descending.
export function toggleSort<K extends string>(chosen: K, current: SortState<K>): SortState<K> {
  if (chosen === current.key) {
    return { key: chosen, direction: current.direction === "asc" ? "desc" : "asc" };
  }
  return { key: chosen, direction: "desc" };
}
