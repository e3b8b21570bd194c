import { RefreshCw } from "lucide-react";
import type { ImportProgress } from "../../backend/types";
import { formatNumber } from "../../format";
import { ProgressRail } from "./ProgressPanel";
import { progressPercent } from "./importRules";

/** Shown by the page shell on every view while an import runs. */
export function ImportStrip({ progress }: { progress: ImportProgress }) {
  return (
    <div className="import-strip" role="status">
      <RefreshCw size={15} className="spin" />
      <span>{`Processing ${formatNumber(progress.filesProcessed)}/${formatNumber(progress.filesTotal)}`}</span>
      <ProgressRail percent={progressPercent(progress)} />
    </div>
  );
}
