import { createPreviewBackend } from "../backend/preview";
import type { AppConfig, DashboardSnapshot, ImportProgress } from "../backend/types";
import { deepFreeze } from "./deepFreeze";

export function sampleSnapshot(config: Partial<AppConfig> = {}): DashboardSnapshot {
  const snapshot = createPreviewBackend().getDashboard();
  return deepFreeze({ ...snapshot, config: { ...snapshot.config, ...config } });
}

export const emptyConfig: Partial<AppConfig> = { heroName: "", handHistoryDir: null, tournamentSummaryDir: null };

export function progress(running: boolean, filesProcessed = 3): ImportProgress {
  return deepFreeze({
    ...createPreviewBackend().getImportProgress(),
    running,
    filesProcessed,
    filesTotal: 10,
  });
}
