export { CardHeader } from "./CardHeader";
export { copyText } from "./clipboard";
export { EmptyState } from "./EmptyState";
export { KpiTile, kpiFitStyle } from "./KpiTile";
export { SortHeader } from "./SortHeader";
export { SortRow, type SortOption } from "./SortRow";
export { TabButton } from "./TabButton";
export { toggleSort, type SortDirection, type SortState } from "./sort";
