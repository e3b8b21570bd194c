import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DashboardSnapshot } from "../../backend/types";
import { deepFreeze } from "../../test/deepFreeze";
import { makeRow } from "../adjust/rowFixture";
import { makeConfig, makeEstimate, makeProgress } from "./configFixture";

const client = vi.hoisted(() => ({
  saveConfig: vi.fn(),
  recomputeAccounting: vi.fn(),
  estimateImport: vi.fn(),
  startImport: vi.fn(),
  getImportProgress: vi.fn(),
  cancelImport: vi.fn(),
  clearData: vi.fn(),
  createDatabaseBackup: vi.fn(),
  exportDatabase: vi.fn(),
  restoreDatabase: vi.fn(),
  getDiagnosticsBundle: vi.fn(),
}));
const dialogs = vi.hoisted(() => ({ openDialog: vi.fn(), saveDialog: vi.fn() }));
vi.mock("../../backend/client", () => ({ backendClient: client }));
vi.mock("../../backend/invoke", () => dialogs);
vi.mock("../../format/zones", async (original) => ({
  ...(await original<object>()),
  detectedZone: "Europe/Paris",
}));

import { ImportView } from "./ImportView";
import { resetLastImportEstimate } from "./useImportEstimate";

function snapshot(overrides: Partial<DashboardSnapshot> = {}): DashboardSnapshot {
  return deepFreeze({
    config: makeConfig(),
    dbPath: "/data/chiplore.sqlite3",
    updatedAt: "2026-06-21T20:30:00Z",
    lifetime: { hands: 0, allInHands: 0, evChips: 0 },
    liveTournaments: [],
    recentFinishes: [],
    tournaments: [],
    sessions: [],
    importEvents: [],
    ...overrides,
  } as DashboardSnapshot);
}

function setup(snap = snapshot(), progress = null as ReturnType<typeof makeProgress> | null) {
  const props = {
    snapshot: snap,
    progress,
    onProgress: vi.fn(),
    onRefresh: vi.fn(async () => undefined),
    onError: vi.fn(),
  };
  const view = render(<ImportView {...props} />);
  return { ...props, ...view, rerenderWith: (p: Partial<typeof props>) => view.rerender(<ImportView {...props} {...p} />) };
}

const flush = () => act(async () => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  resetLastImportEstimate();
  for (const fn of Object.values(client)) fn.mockReset();
  client.saveConfig.mockResolvedValue(undefined);
  client.recomputeAccounting.mockResolvedValue(0);
  client.estimateImport.mockResolvedValue(makeEstimate());
  client.startImport.mockResolvedValue(makeEstimate({ eligibleFiles: 99 }));
  client.getImportProgress.mockResolvedValue(makeProgress({ running: true, filesTotal: 99 }));
  client.cancelImport.mockResolvedValue(false);
  client.getDiagnosticsBundle.mockResolvedValue("Chiplore Diagnostics");
  dialogs.openDialog.mockReset();
  dialogs.saveDialog.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("auto-save", () => {
  it("saves the whole form 450 ms after the last keystroke, then reloads", async () => {
    const { onRefresh } = setup();
    const name = screen.getByPlaceholderText("Required before processing");
    fireEvent.change(name, { target: { value: "Al" } });
    await act(async () => vi.advanceTimersByTimeAsync(300));
    fireEvent.change(name, { target: { value: "Alice " } });
    await act(async () => vi.advanceTimersByTimeAsync(449));
    expect(client.saveConfig).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
    expect(client.saveConfig.mock.calls[0][0]).toMatchObject({ heroName: "Alice ", timezone: "Europe/Berlin" });
    expect(onRefresh).toHaveBeenCalled();
    expect(screen.getByText("Auto-saved")).toBeTruthy();
  });

  it("commits a typed folder on blur or Enter, not on each keystroke, and an emptied one as none", async () => {
    setup();
    const [hh, ts] = screen.getAllByRole("textbox").slice(1, 3);
    fireEvent.change(hh, { target: { value: "/" } });
    fireEvent.change(hh, { target: { value: "/home/p/hh" } });
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(client.saveConfig).not.toHaveBeenCalled();
    fireEvent.blur(hh);
    await act(async () => vi.advanceTimersByTimeAsync(450));
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
    expect(client.saveConfig.mock.calls[0][0].handHistoryDir).toBe("/home/p/hh");

    fireEvent.change(ts, { target: { value: "" } });
    fireEvent.keyDown(ts, { key: "Enter" });
    await act(async () => vi.advanceTimersByTimeAsync(450));
    expect(client.saveConfig.mock.calls[1][0].tournamentSummaryDir).toBeNull();
  });

  it("takes a folder from the picker; a cancelled picker changes nothing", async () => {
    dialogs.openDialog.mockResolvedValueOnce(null).mockResolvedValueOnce("/picked/ts");
    setup();
    fireEvent.click(screen.getByTitle("Choose tournament summary directory"));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(client.saveConfig).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTitle("Choose tournament summary directory"));
    await act(async () => vi.advanceTimersByTimeAsync(450));
    expect(dialogs.openDialog).toHaveBeenCalledWith({ directory: true, multiple: false });
    expect(client.saveConfig.mock.calls[0][0].tournamentSummaryDir).toBe("/picked/ts");
  });

  it.each([
    ["Tab to its own picker button", (_input: HTMLElement, picker: HTMLElement) => picker.focus()],
    [
      "a press on the picker button released beside it",
      (input: HTMLElement, picker: HTMLElement) => {
        fireEvent.pointerDown(picker);
        input.blur();
        fireEvent.pointerUp(document.body);
      },
    ],
  ])("commits a typed folder left with %s", async (_name, leave) => {
    setup(snapshot({ config: makeConfig({ tournamentSummaryDir: null }) }));
    const issue = "Choose a tournament summary directory before processing files.";
    expect(screen.getByText(issue)).toBeTruthy();
    const input = screen.getAllByRole("textbox")[2];
    input.focus();
    fireEvent.change(input, { target: { value: "/poker/summaries" } });
    leave(input, screen.getByTitle("Choose tournament summary directory"));
    await act(async () => vi.advanceTimersByTimeAsync(450));
    expect(client.saveConfig.mock.calls.map((call) => call[0].tournamentSummaryDir)).toEqual(["/poker/summaries"]);
    expect(screen.queryByText(issue)).toBeNull();
  });

  describe("a typed folder and the field's own picker", () => {
    // The picker answers when the test says so.
    function openPicker() {
      let answer!: (chosen: string | null) => void;
      dialogs.openDialog.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
      setup();
      const input = screen.getAllByRole("textbox")[1] as HTMLInputElement;
      const picker = screen.getByTitle("Choose hand history directory");
      input.focus();
      fireEvent.change(input, { target: { value: "/home" } });
      // Pressed, the button may take the focus; then the picker's window takes it.
      fireEvent.pointerDown(picker);
      picker.focus();
      fireEvent.pointerUp(picker);
      fireEvent.click(picker);
      fireEvent.blur(picker);
      return { input, answer };
    }
    const saved = () => client.saveConfig.mock.calls.map((call) => call[0].handHistoryDir);

    it.each([
      ["saves only the picked folder", "/picked/hh", ["/picked/hh"]],
      ["saves nothing when cancelled", null, []],
    ])("%s", async (_name, chosen, expected) => {
      const { input, answer } = openPicker();
      await act(async () => vi.advanceTimersByTimeAsync(1000));
      expect(client.saveConfig).not.toHaveBeenCalled();
      await act(async () => answer(chosen));
      await act(async () => vi.advanceTimersByTimeAsync(1000));
      expect(saved()).toEqual(expected);
      expect(input.value).toBe(chosen ?? "/home");
    });

    it.each([
      ["leaving the field", () => screen.getByPlaceholderText("Required before processing").focus()],
      [
        "Enter",
        (input: HTMLElement) => {
          input.focus();
          fireEvent.keyDown(input, { key: "Enter" });
        },
      ],
    ])("commits the typed text after a cancelled picker on %s", async (_name, leave) => {
      const { input, answer } = openPicker();
      await act(async () => answer(null));
      await act(async () => vi.advanceTimersByTimeAsync(1000));
      expect(client.saveConfig).not.toHaveBeenCalled();
      leave(input);
      await act(async () => vi.advanceTimersByTimeAsync(450));
      expect(saved()).toEqual(["/home"]);
    });
  });

  it("carries out a pending save when the view is left", async () => {
    const { unmount } = setup();
    fireEvent.click(screen.getByLabelText("Watch these folders for new files"));
    unmount();
    await flush();
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
    expect(client.saveConfig.mock.calls[0][0].watcherEnabled).toBe(false);
  });

  it("keeps an edit typed while a reload brings the old configuration", async () => {
    const { rerenderWith } = setup();
    const name = screen.getByPlaceholderText("Required before processing") as HTMLInputElement;
    fireEvent.change(name, { target: { value: "Typed" } });
    rerenderWith({ snapshot: snapshot({ config: makeConfig({ heroName: "Hero" }) }) });
    expect(name.value).toBe("Typed");
    await act(async () => vi.advanceTimersByTimeAsync(450));
    // Once saved, the form follows the reloaded configuration again.
    rerenderWith({ snapshot: snapshot({ config: makeConfig({ heroName: "Typed", baseCurrency: "EUR" }) }) });
    expect((screen.getByDisplayValue("EUR") as HTMLSelectElement).value).toBe("EUR");
  });
});

describe("first run", () => {
  const fresh = makeConfig({ heroName: "", handHistoryDir: null, tournamentSummaryDir: null, timezone: "America/New_York" });

  it("adopts the detected zone and saves it once, without recalculating", async () => {
    setup(snapshot({ config: fresh }));
    await flush();
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
    expect(client.saveConfig.mock.calls[0][0]).toMatchObject({ timezone: "Europe/Paris", heroName: "" });
    expect(client.recomputeAccounting).not.toHaveBeenCalled();
    expect(screen.getByDisplayValue("Europe/Paris (local)")).toBeTruthy();
    expect(screen.getByText("Detected from Linux: Europe/Paris")).toBeTruthy();
  });

  it("saves nothing for a configuration with a name", async () => {
    setup(snapshot({ config: { ...fresh, heroName: "Hero" } }));
    await flush();
    expect(client.saveConfig).not.toHaveBeenCalled();
  });
});

describe("zone and day start", () => {
  it("without tournaments saves and recalculates at once", async () => {
    setup();
    fireEvent.change(screen.getByDisplayValue("03:00"), { target: { value: "5" } });
    await flush();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(client.saveConfig.mock.calls[0][0].dayBoundaryHour).toBe(5);
    expect(client.recomputeAccounting).toHaveBeenCalledTimes(1);
  });

  it("with tournaments asks first; Cancel and Escape keep the old value", async () => {
    setup(snapshot({ tournaments: [makeRow()] }));
    const select = screen.getByDisplayValue("03:00") as HTMLSelectElement;
    fireEvent.change(select, { target: { value: "5" } });
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.getAttribute("aria-labelledby")).toBe("action-confirm-recalculate-accounting-days-");
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Cancel"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(select.value).toBe("3");
    fireEvent.change(select, { target: { value: "5" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(select.value).toBe("3");
    expect(client.saveConfig).not.toHaveBeenCalled();

    fireEvent.change(select, { target: { value: "5" } });
    fireEvent.click(screen.getByRole("button", { name: "Recalculate" }));
    await flush();
    expect(client.saveConfig.mock.calls[0][0].dayBoundaryHour).toBe(5);
    expect(client.recomputeAccounting).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
  });
});

describe("estimate", () => {
  it("asks at once when none is known, after 250 ms when one is shown, for each range", async () => {
    setup();
    await flush();
    expect(client.estimateImport).toHaveBeenCalledTimes(1);
    expect(client.estimateImport.mock.calls[0][1]).toEqual({ range: "30d", days: 30, startDate: null, endDate: null });
    expect(screen.getByText("1m 1s")).toBeTruthy();
    fireEvent.click(screen.getByText("Custom"));
    await act(async () => vi.advanceTimersByTimeAsync(249));
    expect(client.estimateImport).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(client.estimateImport.mock.calls[1][1]).toEqual({ range: "custom", days: 30, startDate: null, endDate: null });
  });

  it("shows the setup issue instead, requests nothing and disables Process Now", async () => {
    setup(snapshot({ config: makeConfig({ heroName: "   " }) }));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(client.estimateImport).not.toHaveBeenCalled();
    expect(screen.getByText("Enter your PokerStars player name before processing files.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Process Now" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("keeps the previous estimate when a newer one fails", async () => {
    const { onError } = setup();
    await flush();
    client.estimateImport.mockRejectedValueOnce("hand history directory does not exist");
    fireEvent.click(screen.getByText("All Time"));
    await act(async () => vi.advanceTimersByTimeAsync(250));
    expect(onError).toHaveBeenLastCalledWith("hand history directory does not exist");
    expect(screen.getByText("1m 1s")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Process Now" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows the skipped-by-range note only when files were skipped", async () => {
    client.estimateImport.mockResolvedValue(makeEstimate({ skippedByDate: 3 }));
    setup();
    await flush();
    expect(screen.getByText("3 files skipped by selected range.")).toBeTruthy();
  });
});

describe("process and cancel", () => {
  it("saves, starts, reads the progress and shows the start's estimate", async () => {
    const { onProgress, onError } = setup();
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Process Now" }));
    await flush();
    expect(client.saveConfig).toHaveBeenCalledTimes(1);
    expect(client.startImport).toHaveBeenCalledWith({ range: "30d", days: 30, startDate: null, endDate: null });
    expect(onProgress).toHaveBeenCalledWith(expect.objectContaining({ running: true }));
    expect(onError).toHaveBeenLastCalledWith(null);
    expect(screen.getByText("99")).toBeTruthy();
  });

  it("puts the refusal of a second import in the error strip", async () => {
    client.startImport.mockRejectedValue("an import is already running");
    const { onError, onProgress } = setup();
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Process Now" }));
    await flush();
    expect(onError).toHaveBeenLastCalledWith("an import is already running");
    expect(onProgress).not.toHaveBeenCalled();
  });

  it("while running: Cancel works, backup is locked, support info still copies", async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { onProgress } = setup(snapshot(), makeProgress({ running: true, filesTotal: 4, filesProcessed: 1 }));
    expect((screen.getByRole("button", { name: "Create Backup" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Process Now" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await flush();
    expect(client.cancelImport).toHaveBeenCalled();
    expect(onProgress).toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Copy Support Info" }));
    await flush();
    expect(client.getDiagnosticsBundle).toHaveBeenCalledWith("Import view", true);
    expect(writeText).toHaveBeenCalledWith("Chiplore Diagnostics");
    expect(screen.getByText("Redacted diagnostics copied")).toBeTruthy();
  });

  it("shows the progress panel figures", () => {
    setup(snapshot(), makeProgress({ summary: { filesSeen: 2, filesImported: 2, handsImported: 40, summariesImported: 1, errors: ["x"] } }));
    expect(screen.getByText("Idle")).toBeTruthy();
    expect(screen.getByText("0/0 files")).toBeTruthy();
    expect(screen.getByText("No active file")).toBeTruthy();
    expect(screen.getByText("40")).toBeTruthy();
  });
});

describe("clear and maintenance", () => {
  it("clears only behind CLEAR DATA typed exactly (blanks around allowed); Escape does nothing", async () => {
    const { onRefresh } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Clear Imported Data" }));
    const input = screen.getByPlaceholderText("CLEAR DATA");
    expect(document.activeElement).toBe(input);
    const del = screen.getByRole("button", { name: "Delete Imported Data" }) as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "clear data" } });
    expect(del.disabled).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.change(input, { target: { value: "  CLEAR DATA " } });
    expect(del.disabled).toBe(false);

    client.clearData.mockRejectedValueOnce("failed to back up database to /b");
    fireEvent.click(del);
    await flush();
    expect(screen.getByRole("dialog")).toBeTruthy();
    client.clearData.mockResolvedValueOnce(undefined);
    fireEvent.click(del);
    await flush();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("Imported data cleared. A database backup was created first.")).toBeTruthy();
    expect(onRefresh).toHaveBeenCalled();
  });

  it("exports to the chosen file; a cancelled dialog changes nothing", async () => {
    dialogs.saveDialog.mockResolvedValueOnce(null).mockResolvedValueOnce("/out/copy.sqlite3");
    client.exportDatabase.mockResolvedValue({ message: "Database export created", path: "/out/copy.sqlite3" });
    setup();
    const exportButton = screen.getByRole("button", { name: "Export Database" }) as HTMLButtonElement;
    fireEvent.click(exportButton);
    await flush();
    expect(client.exportDatabase).not.toHaveBeenCalled();
    expect(exportButton.disabled).toBe(false);
    fireEvent.click(exportButton);
    await flush();
    expect(dialogs.saveDialog).toHaveBeenCalledWith({
      title: "Export Chiplore database",
      defaultPath: "chiplore-export.sqlite3",
      filters: [{ name: "SQLite Database", extensions: ["sqlite3", "db"] }],
    });
    expect(screen.getByText("Database export created: /out/copy.sqlite3")).toBeTruthy();
  });

  it("restores behind its confirmation and reloads before closing", async () => {
    dialogs.openDialog.mockResolvedValue("/backups/old.sqlite3");
    client.restoreDatabase.mockResolvedValue({ message: "Database restored", path: "/backups/pre-restore.sqlite3" });
    const { onRefresh } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Restore Database" }));
    await flush();
    expect(screen.getByRole("alertdialog").getAttribute("aria-labelledby")).toBe("action-confirm-restore-this-database-");
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Restore Database" }));
    await flush();
    expect(client.restoreDatabase).toHaveBeenCalledWith("/backups/old.sqlite3");
    expect(onRefresh).toHaveBeenCalled();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("Database restored. Pre-restore backup: /backups/pre-restore.sqlite3")).toBeTruthy();
  });

  it("reports a failed backup in the strip and the status line", async () => {
    client.createDatabaseBackup.mockRejectedValue("database connection mutex was poisoned");
    const { onError } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Create Backup" }));
    await flush();
    expect(onError).toHaveBeenCalledWith("database connection mutex was poisoned");
    expect(screen.getByText("Backup failed")).toBeTruthy();
  });
});

