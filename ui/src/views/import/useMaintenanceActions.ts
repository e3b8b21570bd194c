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

  // The path the user picks in a file dialog, or null when none was picked
  // or the dialog failed (which leaves `failure` as the status).
  const pickPath = async (dialog: () => Promise<unknown>, failure: string): Promise<string | null> => {
    try {
      const path = await dialog();
      return typeof path === "string" ? path : null;
    } catch (error) {
      onError(errorText(error));
      setMaintenanceStatus(failure);
      return null;
    }
  };

  const exportCopy = async () => {
    const target = await pickPath(() => saveDialog(exportDialogOptions), "Export failed");
    if (target == null) return;
    await runMaintenance(async () => exportStatus(await backendClient.exportDatabase(target), target), "Export failed");
  };

  const chooseRestore = async () => {
    const source = await pickPath(() => openDialog(restoreDialogOptions), "Restore failed");
    if (source != null) askRestore(source);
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
