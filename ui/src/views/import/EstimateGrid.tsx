import type { ImportEstimate } from "../../backend/types";
import { KpiTile } from "../../components";
import { formatDuration, formatNumber } from "../../format";

/** The plan of an import; dimmed while a newer estimate is on its way. */
export function EstimateGrid({ estimate, busy }: { estimate: ImportEstimate; busy: boolean }) {
  return (
    <div className={busy ? "estimate-grid is-updating" : "estimate-grid"}>
      <KpiTile label="Files" value={formatNumber(estimate.eligibleFiles)} />
      <KpiTile label="Hands" value={formatNumber(estimate.handHistoryFiles)} />
      <KpiTile label="Summaries" value={formatNumber(estimate.tournamentSummaryFiles)} />
      <KpiTile label="Estimate" value={formatDuration(estimate.estimatedSeconds)} />
      {estimate.skippedByDate > 0 ? (
        <div className="estimate-note">{`${formatNumber(estimate.skippedByDate)} files skipped by selected range.`}</div>
      ) : null}
    </div>
  );
}
