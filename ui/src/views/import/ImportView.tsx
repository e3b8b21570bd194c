import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Check, Play, RefreshCw, Square, Trash2 } from "lucide-react";
import type { AppConfig, ImportOptions } from "../../backend/types";
import { backendClient } from "../../backend/client";
import { openDialog } from "../../backend/invoke";
import { CardHeader } from "../../components";
import { EventStream } from "../../components/EventStream";
import { defaultImportOptions, detectedZone, zoneList } from "../../format";
import { errorText } from "../../shell/errorText";
import type { ImportViewProps } from "../types";
import { ClearDataDialog } from "./ClearDataDialog";
import { ConfigSaver, type SaveIndicator } from "./configSaver";
import { ConfirmDialog } from "./ConfirmDialog";
import { EstimateGrid } from "./EstimateGrid";
import { FolderField } from "./FolderField";
import { MaintenanceAction } from "./MaintenanceAction";
import { ProgressPanel } from "./ProgressPanel";
import {
  baseCurrencies,
  confirmations,
  dayStartHours,
  firstRunConfig,
  folderDialogOptions,
  hostSystemName,
  importSetupIssue,
  rangeButtons,
  zoneChoices,
  type ConfirmKind,
  type RangeKey,
} from "./importRules";
import { useImportEstimate } from "./useImportEstimate";
import { useMaintenanceActions } from "./useMaintenanceActions";

type Pending =
  | { kind: "recalculate"; config: AppConfig }
  | { kind: "restore"; path: string }
  | { kind: "fullDiagnostics" };

const systemName = hostSystemName(typeof navigator === "undefined" ? undefined : navigator);

export function ImportView({ snapshot, progress, onProgress, onRefresh, onError }: ImportViewProps) {
  const [form, setFormState] = useState<AppConfig>(() => firstRunConfig(snapshot.config, detectedZone));
  const [options, setOptions] = useState<ImportOptions>(() => ({ ...defaultImportOptions }));
  const [indicator, setIndicator] = useState<SaveIndicator>("saved");
  const [pending, setPending] = useState<Pending | null>(null);

  // Callbacks from timers and answers read the latest props and form through refs.
  const props = useRef({ onRefresh, onError });
  props.current = { onRefresh, onError };
  const formRef = useRef(form);
  const lastConfig = useRef(snapshot.config);
  const firstRunZone = useRef<string | null>(form.timezone !== snapshot.config.timezone ? form.timezone : null);

  const setForm = useCallback((next: AppConfig) => {
    formRef.current = next;
    setFormState(next);
  }, []);

  const saverRef = useRef<ConfigSaver | null>(null);
  if (saverRef.current == null) {
    saverRef.current = new ConfigSaver({
      saveConfig: backendClient.saveConfig,
      recompute: backendClient.recomputeAccounting,
      refresh: () => props.current.onRefresh(),
      onError: (text) => props.current.onError(text),
      setIndicator,
    });
  }
  const saver = saverRef.current;

  // A change made just before leaving is saved, not dropped.
  useEffect(() => () => saver.flush(), [saver]);

  // The one-time save of a zone adopted on first run.
  useEffect(() => {
    const zone = firstRunZone.current;
    if (zone == null) return;
    firstRunZone.current = null;
    void saver.apply({ ...snapshot.config, timezone: zone }, false);
    // Only at mount: later snapshots are handled by the rebuild below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The form follows every new configuration, except while it holds an edit
  // that is not saved yet: a reload must not overwrite what is being typed.
  useEffect(() => {
    if (snapshot.config === lastConfig.current) return;
    lastConfig.current = snapshot.config;
    if (saver.holdsEdits()) return;
    setForm(firstRunConfig(snapshot.config, detectedZone));
  }, [snapshot.config, saver, setForm]);

  const setupIssue = importSetupIssue(form);
  const { estimate, estimating, showEstimate } = useImportEstimate(form, options, setupIssue, progress, onError);
  const maintenance = useMaintenanceActions(onRefresh, onError, (path) => setPending({ kind: "restore", path }));

  const change = (patch: Partial<AppConfig>) => {
    const next = { ...formRef.current, ...patch };
    setForm(next);
    saver.change(next);
  };

  const applyConfig = async (next: AppConfig) => {
    setForm(next);
    await saver.apply(next, true);
  };

  // Zone and day start move entries between accounting days: ask first when there are any.
  const changeAccounting = (patch: Partial<AppConfig>) => {
    const next = { ...formRef.current, ...patch };
    if (snapshot.tournaments.length === 0) void applyConfig(next);
    else setPending({ kind: "recalculate", config: next });
  };

  const pickFolder = (key: "handHistoryDir" | "tournamentSummaryDir") =>
    openDialog(folderDialogOptions).then((chosen) => {
      if (typeof chosen !== "string") return false;
      change({ [key]: chosen });
      return true;
    });

  const running = progress?.running ?? false;

  const processNow = async () => {
    const issue = importSetupIssue(formRef.current);
    if (issue != null) {
      onError(issue);
      return;
    }
    try {
      await saver.saveNow(formRef.current);
      setIndicator("saved");
      showEstimate(await backendClient.startImport(options));
      onError(null);
      onProgress(await backendClient.getImportProgress());
    } catch (error) {
      onError(errorText(error));
    }
  };

  const cancel = () => {
    // Failures here reach the page's handler for unhandled rejections.
    void (async () => {
      await backendClient.cancelImport();
      onProgress(await backendClient.getImportProgress());
    })();
  };

  const confirmPending = async () => {
    if (pending == null) return;
    if (pending.kind === "recalculate") {
      await applyConfig(pending.config);
    } else if (pending.kind === "restore") {
      await maintenance.restore(pending.path);
    } else {
      await maintenance.copyDiagnostics(false);
    }
    setPending(null);
  };

  // Some four hundred zones: built once per zone in force, not on every keystroke.
  const zoneOptions = useMemo(
    () =>
      zoneChoices(form.timezone, detectedZone, zoneList()).map((zone) => (
        <option key={zone} value={zone}>
          {zone === detectedZone ? `${zone} (local)` : zone}
        </option>
      )),
    [form.timezone],
  );
  const chooseRange = (range: RangeKey) => setOptions((prev) => ({ ...prev, range }));
  const importLocked = running || maintenance.busy;

  return (
    <div className="page-import stack-sm">
      <section className="retro-card import-hero">
        <div>
          <div className="text-muted overline">Local Import</div>
          <h1>Process PokerStars Files</h1>
          <p>
            Choose a range before processing. Large histories can take time; the app estimates scope before starting
            and can cancel an active run.
          </p>
        </div>
        <SaveState indicator={indicator} />
      </section>

      <div className="import-grid">
        <section className="retro-card">
          <CardHeader title="Directories" />
          <div className="settings-form">
            <label>
              <span>PokerStars player name</span>
              <input
                value={form.heroName}
                placeholder="Required before processing"
                onChange={(event) => change({ heroName: event.target.value })}
              />
            </label>
            <FolderField
              label="Hand history directory"
              pickTitle="Choose hand history directory"
              value={form.handHistoryDir}
              onCommit={(folder) => change({ handHistoryDir: folder })}
              onPick={() => pickFolder("handHistoryDir")}
            />
            <FolderField
              label="Tournament summary directory"
              pickTitle="Choose tournament summary directory"
              value={form.tournamentSummaryDir}
              onCommit={(folder) => change({ tournamentSummaryDir: folder })}
              onPick={() => pickFolder("tournamentSummaryDir")}
            />
            <label className="switch-row">
              <input
                type="checkbox"
                checked={form.watcherEnabled}
                onChange={(event) => change({ watcherEnabled: event.target.checked })}
              />
              <span>Watch these folders for new files</span>
            </label>
            <label>
              <span>Timezone (display &amp; accounting)</span>
              <select value={form.timezone} onChange={(event) => changeAccounting({ timezone: event.target.value })}>
                {zoneOptions}
              </select>
              <span className="setting-hint">{`Detected from ${systemName}: ${detectedZone}`}</span>
            </label>
            <label>
              <span>Day starts at</span>
              <select
                value={form.dayBoundaryHour}
                onChange={(event) => changeAccounting({ dayBoundaryHour: Number(event.target.value) })}
              >
                {dayStartHours.map((hour) => (
                  <option key={hour.value} value={hour.value}>
                    {hour.label}
                  </option>
                ))}
              </select>
            </label>
            <label>
              <span>Base currency (totals converted at historical rates)</span>
              <select value={form.baseCurrency} onChange={(event) => change({ baseCurrency: event.target.value })}>
                {baseCurrencies.map((code) => (
                  <option key={code} value={code}>
                    {code}
                  </option>
                ))}
              </select>
            </label>
          </div>
        </section>

        <section className="retro-card">
          <CardHeader title="Process Range" />
          <div className="range-buttons">
            {rangeButtons.map((button) => (
              <button
                key={button.range}
                type="button"
                className={options.range === button.range ? "btn-zine compact active" : "btn-zine compact"}
                onClick={() => chooseRange(button.range)}
              >
                {button.label}
              </button>
            ))}
          </div>
          {options.range === "custom" ? (
            <div className="custom-range">
              <label>
                <span>Start</span>
                <input
                  type="date"
                  value={options.startDate ?? ""}
                  onChange={(event) => setOptions((prev) => ({ ...prev, startDate: event.target.value || null }))}
                />
              </label>
              <label>
                <span>End</span>
                <input
                  type="date"
                  value={options.endDate ?? ""}
                  onChange={(event) => setOptions((prev) => ({ ...prev, endDate: event.target.value || null }))}
                />
              </label>
            </div>
          ) : null}
          <div className="import-estimate-slot" aria-busy={estimating}>
            {setupIssue != null ? (
              <div className="empty-dashed">{setupIssue}</div>
            ) : estimate != null ? (
              <EstimateGrid estimate={estimate} busy={estimating} />
            ) : (
              <div className="estimate-skeleton" aria-label="Estimating files">
                <RefreshCw size={16} className="spin" />
                <span>Preparing file estimate...</span>
              </div>
            )}
          </div>
          <div className="import-actions">
            <button
              type="button"
              className="btn-zine active"
              onClick={() => void processNow()}
              disabled={setupIssue != null || running || estimate == null}
            >
              <Play size={15} />
              Process Now
            </button>
            <button type="button" className="btn-zine" onClick={cancel} disabled={!running}>
              <Square size={15} />
              Cancel
            </button>
            <button
              type="button"
              className="btn-zine danger"
              onClick={() => maintenance.setClearOpen(true)}
              disabled={running || maintenance.clearing}
            >
              <Trash2 size={15} />
              Clear Imported Data
            </button>
          </div>
        </section>
      </div>

      <section className="retro-card">
        <CardHeader title="Database Maintenance" />
        <div className="maintenance-card-body">
          <div className="database-path">
            <strong>Local database</strong>
            <span>{snapshot.dbPath}</span>
          </div>
          <div className="maintenance-action-grid">
            <MaintenanceAction
              label="Create Backup"
              description="Saves a timestamped safety copy beside the app database."
              onClick={() => void maintenance.createBackup()}
              disabled={importLocked}
              icon={maintenance.busy ? <RefreshCw size={15} className="spin" /> : <Check size={15} />}
            />
            <MaintenanceAction
              label="Export Database"
              description="Choose where to save a portable copy of the database."
              onClick={() => void maintenance.exportCopy()}
              disabled={importLocked}
            />
            <MaintenanceAction
              label="Restore Database"
              description="Restore a previous copy; the current database is backed up first."
              onClick={() => void maintenance.chooseRestore()}
              disabled={importLocked}
            />
            <MaintenanceAction
              label="Copy Support Info"
              description="Copies diagnostics without your player name or local folder paths."
              onClick={() => void maintenance.copyDiagnostics(true)}
              disabled={maintenance.busy}
            />
            <MaintenanceAction
              label="Copy Full Diagnostics"
              description="Copies player and path details for your own review or trusted support."
              onClick={() => setPending({ kind: "fullDiagnostics" })}
              disabled={maintenance.busy}
            />
          </div>
          {maintenance.status != null ? <div className="save-state">{maintenance.status}</div> : null}
        </div>
      </section>

      <section className="retro-card">
        <CardHeader title="Progress" />
        {progress != null ? <ProgressPanel progress={progress} /> : <div className="empty-dashed">No active import.</div>}
      </section>

      <section className="retro-card event-stream-card">
        <CardHeader title="Import Feed" />
        <EventStream events={snapshot.importEvents} />
      </section>

      {maintenance.clearOpen ? (
        <ClearDataDialog
          busy={maintenance.clearing}
          onCancel={() => {
            if (!maintenance.clearing) maintenance.setClearOpen(false);
          }}
          onConfirm={() => void maintenance.confirmClear()}
        />
      ) : null}
      {pending != null ? (
        <ConfirmDialog
          {...confirmations[pending.kind satisfies ConfirmKind]}
          busy={pending.kind === "recalculate" ? indicator === "saving" : maintenance.busy}
          onCancel={() => setPending(null)}
          onConfirm={() => void confirmPending()}
        />
      ) : null}
    </div>
  );
}

function SaveState({ indicator }: { indicator: SaveIndicator }) {
  if (indicator === "saving") {
    return (
      <span className="save-state">
        <RefreshCw size={14} className="spin" />
        Saving
      </span>
    );
  }
  return <span className="save-state">{indicator === "failed" ? "Save failed" : "Auto-saved"}</span>;
}
