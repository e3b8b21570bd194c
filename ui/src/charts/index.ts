// What the views import: the lazily loading wrappers (the chart script
// itself is charts/components.tsx and is never imported statically).
export * from "./lazy";
export type * from "./types";
export { cashFlowSeries, evSeriesRows, seriesLabels, sessionCalendarRows } from "./seriesBuilders";
