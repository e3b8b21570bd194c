import { BRIDGE_GLOBAL, type HostBridge } from "../backend/bridge";
import { createPreviewBackend } from "../backend/preview";
import type { AppConfig, ImportOptions, TournamentAdjustment } from "../backend/types";
import { deepFreeze } from "./deepFreeze";

type Args = Record<string, unknown>;

// Without an answer of its own, a command gets what the preview sample back
// end would say, so views that ask for more than the test cares about work.
function previewAnswers() {
  const p = createPreviewBackend();
  const table: Record<string, (a: Args) => unknown> = {
    get_dashboard: () => p.getDashboard(),
    save_config: (a) => p.saveConfig(a.config as AppConfig),
    recompute_accounting: () => p.recomputeAccounting(),
    get_chip_history: (a) => p.getChipHistory(String(a.tournamentId), Number(a.limit ?? 1000)),
    get_ev_timeline: (a) => p.getEvTimeline(Number(a.limit ?? 10000)),
    clear_data: () => p.clearData(),
    create_database_backup: () => p.createDatabaseBackup(),
    export_database: (a) => p.exportDatabase(String(a.targetPath)),
    restore_database: (a) => p.restoreDatabase(String(a.sourcePath)),
    log_client_error: () => null,
    get_diagnostics_bundle: (a) => p.getDiagnosticsBundle(a.clientContext as string | null, a.redacted !== false),
    adjust_tournament: (a) => p.adjustTournament(a.adjustment as TournamentAdjustment),
    delete_tournament: (a) => p.deleteTournament(String(a.tournamentId), Number(a.entryNumber)),
    reset_tournament_from_import: (a) => p.resetTournamentFromImport(String(a.tournamentId), Number(a.entryNumber)),
    estimate_import: (a) => p.estimateImport(a.config as AppConfig, a.options as ImportOptions),
    start_import: (a) => p.startImport(a.options as ImportOptions),
    cancel_import: () => p.cancelImport(),
    get_import_progress: () => p.getImportProgress(),
  };
  return table;
}

export interface FakeBridge extends HostBridge {
  calls: Array<{ command: string; args: Record<string, unknown> | undefined }>;
  removed: Array<{ event: string; eventId: number }>;
  /** Answers for commands; a function gets the arguments. Others answer as the preview would. */
  answers: Record<string, unknown>;
  emit(event: string, payload: unknown): void;
  listenerCount(event?: string): number;
}

// A stand-in for the host's page-side object, with the same event protocol:
// listen answers an event id and the host calls the registered callback with
// {event, id, payload}.
export function installFakeBridge(answers: Record<string, unknown> = {}): FakeBridge {
  const callbacks = new Map<number, (value: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const fallback = previewAnswers();
  const bridge: FakeBridge = {
    calls: [],
    removed: [],
    answers,
    invoke(command, args) {
      const record = args as Record<string, unknown> | undefined;
      bridge.calls.push({ command, args: record });
      if (command === "plugin:event|listen") {
        const id = nextId++;
        listeners.set(id, { event: String(record?.event), handler: Number(record?.handler) });
        return Promise.resolve(id);
      }
      if (command === "plugin:event|unlisten") {
        listeners.delete(Number(record?.eventId));
        return Promise.resolve(null);
      }
      const answer = Object.hasOwn(bridge.answers, command) ? bridge.answers[command] : fallback[command];
      if (typeof answer === "function") {
        try {
          return Promise.resolve(deepFreeze((answer as (a: unknown) => unknown)(record ?? {})));
        } catch (error) {
          return Promise.reject(error);
        }
      }
      return Promise.resolve(deepFreeze(answer ?? null));
    },
    registerCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterListener(event, eventId) {
      bridge.removed.push({ event, eventId });
    },
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => event === undefined || l.event === event).length;
    },
  };
  (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL] = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  delete (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL];
}
