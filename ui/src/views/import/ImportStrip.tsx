import { RefreshCw } from "lucide-react";
import type { ImportProgress } from "../../backend/types";

export function ImportStrip({ progress }: { progress: ImportProgress }) {
  return (
    <div className="import-strip">
      <RefreshCw size={15} />
      <span>
        Processing {progress.filesProcessed}/{progress.filesTotal}
      </span>
    </div>
  );
}
