// Rules of the Import view that do not need React: the setup issue, the
// first-run zone adoption, the zone choices, progress figures and the texts
// of the maintenance actions and confirmations.
import type { AppConfig, ImportProgress, MaintenanceResult } from "../../backend/types";

export function importSetupIssue(config: AppConfig): string | null {
  if (config.heroName.trim() === "") return "Enter your PokerStars player name before processing files.";
  if (config.handHistoryDir == null || config.handHistoryDir === "") {
    return "Choose a hand history directory before processing files.";
  }
  if (config.tournamentSummaryDir == null || config.tournamentSummaryDir === "") {
    return "Choose a tournament summary directory before processing files.";
  }
  return null;
}

const DEFAULT_ZONE = "America/New_York";

/** A fresh configuration takes the machine's zone in place of the default one; any other is kept. */
export function firstRunConfig(config: AppConfig, detectedZone: string): AppConfig {
  const fresh =
    config.heroName.trim() === "" &&
    (config.handHistoryDir == null || config.handHistoryDir === "") &&
    (config.tournamentSummaryDir == null || config.tournamentSummaryDir === "") &&
    config.timezone === DEFAULT_ZONE &&
    detectedZone !== DEFAULT_ZONE;
  return fresh ? { ...config, timezone: detectedZone } : config;
}

export function zoneChoices(formZone: string, detectedZone: string, zoneList: readonly string[]): string[] {
  const names = new Set<string>();
  for (const name of [formZone, detectedZone, ...zoneList]) {
    if (name !== "") names.add(name);
  }
  return [...names].sort((a, b) => a.localeCompare(b));
}

export const dayStartHours: ReadonlyArray<{ value: number; label: string }> = Array.from({ length: 24 }, (_, h) => ({
  value: h,
  label: `${String(h).padStart(2, "0")}:00`,
}));

export const baseCurrencies = ["USD", "EUR", "GBP", "CAD"] as const;

export type RangeKey = "30d" | "90d" | "1y" | "all" | "custom";

export const rangeButtons: ReadonlyArray<{ range: RangeKey; label: string }> = [
  { range: "30d", label: "Last 30 Days" },
  { range: "90d", label: "Last 90 Days" },
  { range: "1y", label: "Last Year" },
  { range: "all", label: "All Time" },
  { range: "custom", label: "Custom" },
];

/** The system named in the zone hint: the one the page runs on. */
export function hostSystemName(nav: { userAgent?: string; platform?: string } | undefined): string {
  const text = `${nav?.platform ?? ""} ${nav?.userAgent ?? ""}`;
  if (/Win/i.test(text)) return "Windows";
  if (/Mac/i.test(text)) return "macOS";
  return "Linux";
}

export function progressPercent(progress: ImportProgress): number {
  return progress.filesTotal > 0 ? (progress.filesProcessed / progress.filesTotal) * 100 : 0;
}

export function progressStateLabel(progress: ImportProgress): "Processing" | "Cancelled" | "Idle" {
  if (progress.running) return "Processing";
  if (progress.cancelled) return "Cancelled";
  return "Idle";
}

export function isClearConfirmed(typed: string): boolean {
  return typed.trim() === "CLEAR DATA";
}

/** The id of a confirmation's title: "Restore this database?" gives action-confirm-restore-this-database-. */
export function confirmTitleId(title: string): string {
  return `action-confirm-${title.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
}

export type ConfirmKind = "recalculate" | "restore" | "fullDiagnostics";

export const confirmations: Record<ConfirmKind, { title: string; body: string; confirmLabel: string }> = {
  recalculate: {
    title: "Recalculate accounting days?",
    body: "Changing the timezone or day boundary recalculates which day every imported tournament belongs to. Daily and session totals may move between dates; no tournament data is deleted.",
    confirmLabel: "Recalculate",
  },
  restore: {
    title: "Restore this database?",
    body: "Chiplore will create a safety backup of the current database, replace it with the selected copy, and reload the dashboard.",
    confirmLabel: "Restore Database",
  },
  fullDiagnostics: {
    title: "Copy full diagnostics?",
    body: "Full diagnostics can include your PokerStars player name and local folder paths. Review the copied text before sharing it. Use Copy Support Info when those details are unnecessary.",
    confirmLabel: "Copy Full Diagnostics",
  },
};

export function backupStatus(result: MaintenanceResult): string {
  return `${result.message}: ${result.path ?? "created"}`;
}

export function exportStatus(result: MaintenanceResult, chosenPath: string): string {
  return `${result.message}: ${result.path ?? chosenPath}`;
}

export function restoreStatus(result: MaintenanceResult): string {
  return `${result.message}. Pre-restore backup: ${result.path ?? "created"}`;
}

export const databaseFileFilter = [{ name: "SQLite Database", extensions: ["sqlite3", "db"] }];

export const exportDialogOptions = {
  title: "Export Chiplore database",
  defaultPath: "chiplore-export.sqlite3",
  filters: databaseFileFilter,
};

export const restoreDialogOptions = {
  title: "Choose a Chiplore database backup to restore",
  directory: false,
  multiple: false,
  filters: databaseFileFilter,
};

export const folderDialogOptions = { directory: true, multiple: false };
