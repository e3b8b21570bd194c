import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { isDesktopShell } from "./bridge";
import { backendClient } from "./client";
import { openDialog, saveDialog, subscribe } from "./invoke";
import type { AppConfig, ImportOptions, TournamentAdjustment } from "./types";

afterEach(removeFakeBridge);

const config = { heroName: "Hero" } as AppConfig;
const options: ImportOptions = { range: "30d", days: 30, startDate: null, endDate: null };
const adjustment = { tournamentId: "1", entryNumber: 2 } as TournamentAdjustment;

describe("backendClient in the desktop window", () => {
  it("sends each command exactly its argument object", async () => {
    const bridge = installFakeBridge();
    const c = backendClient;
    const cases: Array<[() => Promise<unknown>, string, Record<string, unknown>]> = [
      [() => c.getDashboard(), "get_dashboard", {}],
      [() => c.saveConfig(config), "save_config", { config }],
      [() => c.recomputeAccounting(), "recompute_accounting", {}],
      [() => c.getChipHistory("T1"), "get_chip_history", { tournamentId: "T1", limit: 1000 }],
      [() => c.getEvTimeline(), "get_ev_timeline", { endDate: null, limit: 10000, startDate: null }],
      [() => c.clearData(), "clear_data", {}],
      [() => c.createDatabaseBackup(), "create_database_backup", {}],
      [() => c.exportDatabase("/tmp/x.sqlite3"), "export_database", { targetPath: "/tmp/x.sqlite3" }],
      [() => c.restoreDatabase("/tmp/y.sqlite3"), "restore_database", { sourcePath: "/tmp/y.sqlite3" }],
      [
        () => c.logClientError("error", "window-error", "boom", ""),
        "log_client_error",
        { details: null, level: "error", message: "boom", source: "window-error" },
      ],
      [
        () => c.logClientError("error", "s", "m", "stack"),
        "log_client_error",
        { details: "stack", level: "error", message: "m", source: "s" },
      ],
      [() => c.getDiagnosticsBundle(), "get_diagnostics_bundle", { clientContext: null, redacted: true }],
      [() => c.getDiagnosticsBundle("ctx", false), "get_diagnostics_bundle", { clientContext: "ctx", redacted: false }],
      [() => c.adjustTournament(adjustment), "adjust_tournament", { adjustment }],
      [() => c.deleteTournament("T1", 2), "delete_tournament", { tournamentId: "T1", entryNumber: 2 }],
      [
        () => c.resetTournamentFromImport("T1", 1),
        "reset_tournament_from_import",
        { tournamentId: "T1", entryNumber: 1 },
      ],
      [() => c.estimateImport(config, options), "estimate_import", { config, options }],
      [() => c.startImport(options), "start_import", { options }],
      [() => c.cancelImport(), "cancel_import", {}],
      [() => c.getImportProgress(), "get_import_progress", {}],
    ];
    for (const [run, command, args] of cases) {
      bridge.calls.length = 0;
      await run();
      expect(bridge.calls).toEqual([{ command, args }]);
    }
    expect(Object.keys(backendClient)).toHaveLength(18);
  });

  it("hands back the host's rejection unchanged", async () => {
    installFakeBridge({
      get_dashboard: () => {
        throw "database connection mutex was poisoned";
      },
    });
    await expect(backendClient.getDashboard()).rejects.toBe("database connection mutex was poisoned");
  });

  it("subscribes with a callback id and unsubscribes registry first, then the host", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const unsubscribe = await subscribe("import-progress", (event) => seen.push(event.payload));
    const listen = bridge.calls[0];
    expect(listen.command).toBe("plugin:event|listen");
    expect(listen.args).toEqual({ event: "import-progress", target: { kind: "Any" }, handler: expect.any(Number) });
    bridge.emit("import-progress", { running: true });
    bridge.emit("data-updated", null);
    expect(seen).toEqual([{ running: true }]);

    unsubscribe();
    const eventId = bridge.removed[0].eventId;
    expect(bridge.removed).toEqual([{ event: "import-progress", eventId }]);
    expect(bridge.calls.at(-1)).toEqual({
      command: "plugin:event|unlisten",
      args: { event: "import-progress", eventId },
    });
    expect(bridge.listenerCount()).toBe(0);
  });

  it("opens dialogs with frozen options", async () => {
    const bridge = installFakeBridge({ "plugin:dialog|open": "/home/p/hh", "plugin:dialog|save": null });
    await expect(openDialog({ directory: true })).resolves.toBe("/home/p/hh");
    await expect(saveDialog()).resolves.toBeNull();
    expect(bridge.calls.map((c) => c.command)).toEqual(["plugin:dialog|open", "plugin:dialog|save"]);
    expect(Object.isFrozen(bridge.calls[0].args?.options)).toBe(true);
    expect(bridge.calls[1].args).toEqual({ options: {} });
  });
});

describe("backendClient in browser preview", () => {
  it("detects the bridge on every call", () => {
    expect(isDesktopShell()).toBe(false);
    installFakeBridge();
    expect(isDesktopShell()).toBe(true);
    removeFakeBridge();
    expect(isDesktopShell()).toBe(false);
  });

  it("answers from the sample data, and dialogs fail for the caller", async () => {
    const snapshot = await backendClient.getDashboard();
    expect(snapshot.dbPath).toBe("browser-preview.sqlite3");
    await expect(openDialog({})).rejects.toBeInstanceOf(Error);
  });
});
