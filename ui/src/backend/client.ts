import { isDesktopShell } from "./bridge";
import { invokeCommand } from "./invoke";
import { previewBackend, type PreviewBackend } from "./preview";
import type {
  AppConfig,
  ChipPoint,
  DashboardSnapshot,
  EvPoint,
  ImportEstimate,
  ImportOptions,
  ImportProgress,
  MaintenanceResult,
  TournamentAdjustment,
} from "./types";

// Each function sends exactly its command's argument object and hands back
// the host's promise as it is: callers decide what a failure means. Outside
// the desktop window the preview sample back end answers instead.
function call<T>(command: string, args: Record<string, unknown>, preview: (backend: PreviewBackend) => T): Promise<T> {
  if (isDesktopShell()) return invokeCommand<T>(command, args);
  return new Promise<T>((resolve) => resolve(preview(previewBackend())));
}

export const backendClient = {
  getDashboard: (): Promise<DashboardSnapshot> =>
    call("get_dashboard", {}, (p) => p.getDashboard()),

  saveConfig: (config: AppConfig): Promise<AppConfig> =>
    call("save_config", { config }, (p) => p.saveConfig(config)),

  recomputeAccounting: (): Promise<number> =>
    call("recompute_accounting", {}, (p) => p.recomputeAccounting()),

  getChipHistory: (tournamentId: string, limit = 1000): Promise<ChipPoint[]> =>
    call("get_chip_history", { tournamentId, limit }, (p) =>
      p.getChipHistory(tournamentId, limit),
    ),

  getEvTimeline: (limit = 10000): Promise<EvPoint[]> =>
    call("get_ev_timeline", { endDate: null, limit, startDate: null }, (p) =>
      p.getEvTimeline(limit),
    ),

  clearData: (): Promise<null> => call("clear_data", {}, (p) => p.clearData()),

  createDatabaseBackup: (): Promise<MaintenanceResult> =>
    call("create_database_backup", {}, (p) => p.createDatabaseBackup()),

  exportDatabase: (targetPath: string): Promise<MaintenanceResult> =>
    call("export_database", { targetPath }, (p) => p.exportDatabase(targetPath)),

  restoreDatabase: (sourcePath: string): Promise<MaintenanceResult> =>
    call("restore_database", { sourcePath }, (p) => p.restoreDatabase(sourcePath)),

  logClientError: (level: string, source: string, message: string, details?: string | null): Promise<null> =>
    call("log_client_error", { details: details || null, level, message, source }, (p) =>
      p.logClientError(level, source, message, details),
    ),

  getDiagnosticsBundle: (clientContext?: string | null, redacted = true): Promise<string> =>
    call("get_diagnostics_bundle", { clientContext: clientContext || null, redacted }, (p) =>
      p.getDiagnosticsBundle(clientContext, redacted),
    ),

  adjustTournament: (adjustment: TournamentAdjustment): Promise<null> =>
    call("adjust_tournament", { adjustment }, (p) => p.adjustTournament(adjustment)),

  deleteTournament: (tournamentId: string, entryNumber: number): Promise<null> =>
    call("delete_tournament", { tournamentId, entryNumber }, (p) =>
      p.deleteTournament(tournamentId, entryNumber),
    ),

  resetTournamentFromImport: (tournamentId: string, entryNumber: number): Promise<null> =>
    call("reset_tournament_from_import", { tournamentId, entryNumber }, (p) =>
      p.resetTournamentFromImport(tournamentId, entryNumber),
    ),

  estimateImport: (config: AppConfig, options: ImportOptions): Promise<ImportEstimate> =>
    call("estimate_import", { config, options }, (p) => p.estimateImport(config, options)),

  startImport: (options: ImportOptions): Promise<ImportEstimate> =>
    call("start_import", { options }, (p) => p.startImport(options)),

  cancelImport: (): Promise<boolean> => call("cancel_import", {}, (p) => p.cancelImport()),

  getImportProgress: (): Promise<ImportProgress> =>
    call("get_import_progress", {}, (p) => p.getImportProgress()),
};
