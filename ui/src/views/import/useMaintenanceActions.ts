import { useState } from "react";
import { backendClient } from "../../backend/client";
import { openDialog, saveDialog } from "../../backend/invoke";
import { copyText } from "../../components";
import { errorText } from "../../shell/errorText";
import { backupStatus, exportDialogOptions, exportStatus, restoreDialogOptions, restoreStatus } from "./importRules";

/**
 * The database maintenance of the Import view: clearing imported data,
 * backup, export, restore and the diagnostics copies, one at a time, with
 * the status line they leave. A chosen restore source is handed to
 * askRestore, which confirms before restore runs.
 */
export function useMaintenanceActions(
  onRefresh: () => Promise<void>,
  onError: (message: string | null) => void,
  askRestore: (path: string) => void,
) {
  const [clearOpen, setClearOpen] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [maintenanceBusy, setMaintenanceBusy] = useState(false);
  const [maintenanceStatus, setMaintenanceStatus] = useState<string | null>(null);

  const confirmClear = async () => {
    setClearing(true);
    try {
      await backendClient.clearData();
      setClearOpen(false);
      setMaintenanceStatus("Imported data cleared. A database backup was created first.");
      onError(null);
      await onRefresh();
    } catch (error) {
      onError(errorText(error));
    } finally {
      setClearing(false);
    }
  };

  const runMaintenance = async (action: () => Promise<string>, failure: string) => {
    setMaintenanceBusy(true);
    try {
      const status = await action();
      setMaintenanceStatus(status);
      onError(null);
    } catch (error) {
      onError(errorText(error));
      setMaintenanceStatus(failure);
    } finally {
      setMaintenanceBusy(false);
    }
  };

  const createBackup = () => runMaintenance(async () => backupStatus(await backendClient.createDatabaseBackup()), "Backup failed");

  const exportCopy = async () => {
    let target: unknown;
    try {
      target = await saveDialog(exportDialogOptions);
    } catch (error) {
      onError(errorText(error));
      setMaintenanceStatus("Export failed");
      return;
    }
    if (typeof target !== "string") return;
    await runMaintenance(async () => exportStatus(await backendClient.exportDatabase(target), target), "Export failed");
  };

  const chooseRestore = async () => {
    let source: unknown;
    try {
      source = await openDialog(restoreDialogOptions);
    } catch (error) {
      onError(errorText(error));
      setMaintenanceStatus("Restore failed");
      return;
    }
    if (typeof source === "string") askRestore(source);
  };

  const restore = (source: string) =>
    runMaintenance(async () => {
      const result = await backendClient.restoreDatabase(source);
      await onRefresh();
      return restoreStatus(result);
    }, "Restore failed");

  const copyDiagnostics = (redacted: boolean) =>
    runMaintenance(
      async () => {
        await copyText(await backendClient.getDiagnosticsBundle("Import view", redacted));
        return redacted ? "Redacted diagnostics copied" : "Full diagnostics copied";
      },
      "Diagnostics copy failed",
    );

  return {
    clearOpen,
    setClearOpen,
    clearing,
    confirmClear,
    busy: maintenanceBusy,
    status: maintenanceStatus,
    createBackup,
    exportCopy,
    chooseRestore,
    restore,
    copyDiagnostics,
  };
}
