import type { ImportProgress } from "../../backend/types";
import { KpiTile } from "../../components";
import { formatNumber } from "../../format";
import { progressPercent, progressStateLabel } from "./importRules";

export function ProgressRail({ percent, large = false }: { percent: number; large?: boolean }) {
  return (
    <div className={large ? "progress-rail large" : "progress-rail"}>
      <div style={{ width: `${percent}%` }} />
    </div>
  );
}

export function ProgressPanel({ progress }: { progress: ImportProgress }) {
  const errors = progress.summary.errors.length;
  return (
    <div className="progress-panel">
      <div className="progress-meta">
        <strong>{progressStateLabel(progress)}</strong>
        <span>{`${formatNumber(progress.filesProcessed)}/${formatNumber(progress.filesTotal)} files`}</span>
      </div>
      <ProgressRail percent={progressPercent(progress)} large />
      <div className="progress-current">
        {progress.currentPath != null && progress.currentPath !== "" ? progress.currentPath : "No active file"}
      </div>
      <div className="retro-kpi-grid">
        <KpiTile label="Hands" value={formatNumber(progress.summary.handsImported)} />
        <KpiTile label="Summaries" value={formatNumber(progress.summary.summariesImported)} />
        <KpiTile label="Files" value={formatNumber(progress.summary.filesImported)} />
        <KpiTile label="Errors" value={formatNumber(errors)} tone={errors > 0 ? "loss" : undefined} />
      </div>
    </div>
  );
}
