import { formatBaseMoney } from "../format";
import { MultiLineChart } from "./MultiLineChart";
import type { SessionCashFlowGraphProps } from "./types";

export function SessionCashFlowGraph({ series, large = false }: SessionCashFlowGraphProps) {
  if (!series.some((s) => s.points.length >= 2)) {
    return <div className="empty-dashed compact-empty">No cash-flow data yet.</div>;
  }
  return (
    <div className="session-cash-graph">
      <MultiLineChart
        ariaLabel="Session cash flow chart"
        series={series}
        valueFormatter={formatBaseMoney}
        height={large ? 520 : 240}
      />
    </div>
  );
}
