// The chart script: loaded on the first chart render only (see lazy.tsx). It carries the chart library.
export { BarChart } from "./BarChart";
export { DayOfWeekPerformanceChart } from "./DayOfWeekPerformanceChart";
export { MultiLineChart } from "./MultiLineChart";
export { SessionCalendar } from "./SessionCalendar";
export { SessionCashFlowGraph } from "./SessionCashFlowGraph";
export { SessionEvGraph } from "./SessionEvGraph";
export { TournamentChipGraph } from "./TournamentChipGraph";
