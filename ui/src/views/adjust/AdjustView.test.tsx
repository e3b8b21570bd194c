import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DashboardSnapshot, TournamentAdjustment, TournamentRow } from "../../backend/types";
import { deepFreeze } from "../../test/deepFreeze";
import { makeConfig } from "../import/configFixture";
import { resetAdjustState } from "./adjustState";
import { makeRow } from "./rowFixture";

const client = vi.hoisted(() => ({
  adjustTournament: vi.fn(),
  deleteTournament: vi.fn(),
  resetTournamentFromImport: vi.fn(),
  getChipHistory: vi.fn(),
}));
vi.mock("../../backend/client", () => ({ backendClient: client }));

import { AdjustView } from "./AdjustView";

function snapshot(tournaments: TournamentRow[]): DashboardSnapshot {
  return deepFreeze({
    config: makeConfig(),
    dbPath: "/data/chiplore.sqlite3",
    updatedAt: new Date().toISOString(),
    lifetime: { hands: 0, allInHands: 0, evChips: 0 },
    liveTournaments: [],
    recentFinishes: [],
    tournaments,
    sessions: [],
    importEvents: [],
  } as DashboardSnapshot);
}

// Rows that need info (no buy-in), newest first as the back end sends them.
const rows = [
  makeRow({ tournamentId: "301", name: "Alpha", buyIn: 0, endTime: "2026-06-03T10:00:00Z" }),
  makeRow({ tournamentId: "302", name: "Beta", buyIn: 0, endTime: "2026-06-02T10:00:00Z" }),
  makeRow({ tournamentId: "303", name: "Gamma", buyIn: 0, endTime: "2026-06-01T10:00:00Z", entryNumber: 2 }),
];

function setup(list: TournamentRow[] = rows) {
  let current = snapshot(list);
  const onError = vi.fn();
  // The reload answers with what the "back end" now holds.
  const store = { rows: list };
  const onRefresh = vi.fn(async () => {
    current = snapshot(store.rows);
    view.rerender(<AdjustView snapshot={current} onRefresh={onRefresh} onError={onError} />);
  });
  const view = render(<AdjustView snapshot={current} onRefresh={onRefresh} onError={onError} />);
  return { ...view, onRefresh, onError, store };
}

const sent = () => client.adjustTournament.mock.calls.map((call) => call[0] as TournamentAdjustment);
const flush = () => act(async () => new Promise<void>((done) => setTimeout(done, 0)));
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const rowOf = (id: string) => document.querySelector(`tr[data-key^="${id}:"]`) as HTMLTableRowElement;
const field = (label: string) =>
  (screen.getByText(label, { selector: ".adjustment-field > span" }).parentElement as HTMLElement).querySelector(
    "input, select",
  ) as HTMLInputElement;

beforeEach(() => {
  resetAdjustState();
  for (const fn of Object.values(client)) fn.mockReset();
  client.adjustTournament.mockResolvedValue(undefined);
  client.deleteTournament.mockResolvedValue(undefined);
  client.resetTournamentFromImport.mockResolvedValue(undefined);
  // Chip histories stay pending unless a test hands one out.
  client.getChipHistory.mockReturnValue(new Promise(() => undefined));
});
afterEach(cleanup);

describe("list", () => {
  it("shows an empty snapshot", () => {
    setup([]);
    expect(screen.getByText("0 shown // 0 matching // 0 records")).toBeTruthy();
    expect(screen.getByText("Page 1 of 1")).toBeTruthy();
    expect(button("Previous").disabled && button("Next").disabled).toBe(true);
    expect(screen.getByText("No tournament selected.")).toBeTruthy();
    fireEvent.click(screen.getByText("Show all records"));
    expect(screen.getByText("No tournaments match.")).toBeTruthy();
  });

  it("selects the first row, keeps filters across visits and pages back on a filter change", () => {
    const { unmount } = setup();
    expect(rowOf("301").getAttribute("aria-selected")).toBe("true");
    fireEvent.change(screen.getByLabelText("Search adjustments"), { target: { value: "gam" } });
    expect(screen.getByText("1-1 shown // 1 matching // 3 records")).toBeTruthy();
    unmount();
    setup();
    expect((screen.getByLabelText("Search adjustments") as HTMLInputElement).value).toBe("gam");
    expect(screen.getByText("Gamma [2]")).toBeTruthy();
  });

  it("moves with the arrow keys and holds at the last entry", () => {
    setup();
    const root = document.querySelector(".page-adjustments") as HTMLElement;
    fireEvent.keyDown(root, { key: "ArrowDown" });
    fireEvent.keyDown(root, { key: "ArrowDown" });
    fireEvent.keyDown(root, { key: "ArrowDown" });
    expect(rowOf("303").getAttribute("aria-selected")).toBe("true");
  });
});

describe("editor and save sequence", () => {
  it("saves the working copy, offers undo, and undoes it without a new undo", async () => {
    const { store } = setup();
    fireEvent.change(field("Buy-In"), { target: { value: "22" } });
    expect(document.querySelector(".dirty-dot")).toBeTruthy();
    store.rows = [{ ...rows[0], buyIn: 22, adjusted: true }, rows[1], rows[2]];
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()).toHaveLength(1);
    expect(sent()[0]).toMatchObject({ tournamentId: "301", buyIn: 22 });
    expect(screen.getByRole("status").textContent).toContain("Saved");
    expect(button("Save").disabled).toBe(true);

    fireEvent.click(button("Undo"));
    await flush();
    expect(sent()[1]).toMatchObject({ tournamentId: "301", buyIn: 0 });
    expect(screen.getByText("Undid saved")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("normalises before sending: blank name, lower-case currency, live end time", async () => {
    setup([makeRow({ tournamentId: "9", status: "Live", endTime: null, buyIn: 0 })]);
    fireEvent.change(field("Tournament Name"), { target: { value: "   " } });
    fireEvent.change(field("Currency"), { target: { value: "eurx" } });
    expect(field("Currency").value).toBe("EUR");
    fireEvent.change(field("End Time"), { target: { value: "2026-06-01T10:00" } });
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()[0]).toMatchObject({ name: "Tournament #9", currency: "EUR", endTime: null });
  });

  it("sends a typed time as the instant in the machine's zone", async () => {
    setup();
    fireEvent.change(field("End Time"), { target: { value: "2026-06-03T09:30" } });
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()[0].endTime).toBe(new Date(2026, 5, 3, 9, 30).toISOString().replace(".000Z", "Z"));
  });

  it("reports a failed save and keeps the edits", async () => {
    client.adjustTournament.mockRejectedValue("tournament 301 [1] was not found");
    const { onError } = setup();
    fireEvent.change(field("Buy-In"), { target: { value: "5" } });
    fireEvent.click(button("Save"));
    await flush();
    expect(onError).toHaveBeenCalledWith("tournament 301 [1] was not found");
    expect(screen.getByText("Save failed")).toBeTruthy();
    expect(field("Buy-In").value).toBe("5");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("Enter in a field saves and jumps to the next entry", async () => {
    setup();
    const buyIn = field("Buy-In");
    fireEvent.change(buyIn, { target: { value: "3" } });
    fireEvent.keyDown(buyIn, { key: "Enter" });
    await flush();
    expect(sent()[0]).toMatchObject({ tournamentId: "301", buyIn: 3 });
    expect(rowOf("302").getAttribute("aria-selected")).toBe("true");
  });

  it("asks before switching away from unsaved edits, not when clicking the selected row", async () => {
    setup();
    fireEvent.change(field("Fee"), { target: { value: "4" } });
    fireEvent.click(rowOf("301"));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(rowOf("302"));
    expect(screen.getByRole("dialog").textContent).toContain("Unsaved changes");
    fireEvent.click(button("Cancel"));
    expect(rowOf("301").getAttribute("aria-selected")).toBe("true");
    fireEvent.click(rowOf("302"));
    fireEvent.click(button("Discard & switch"));
    expect(rowOf("302").getAttribute("aria-selected")).toBe("true");
    expect(client.adjustTournament).not.toHaveBeenCalled();
  });

  it("sets the end time from the last recorded hand", async () => {
    client.getChipHistory.mockResolvedValue([
      { t: "2026-06-03T09:00:00Z", chips: 5000, bb: 50, handId: "1" },
      { t: "2026-06-03T09:40:00Z", chips: 12500, bb: 62.5, handId: "2" },
    ]);
    setup();
    await flush();
    expect(client.getChipHistory).toHaveBeenCalledWith("301", 1000);
    expect(screen.getByText(/^Last hand: 12,500 chips \(62\.5 bb\) at /)).toBeTruthy();
    fireEvent.click(button("End = last hand"));
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()[0].endTime).toBe("2026-06-03T09:40:00Z");
  });

  it("warns about a place beyond the field and a live entry with winnings", () => {
    setup([makeRow({ status: "Live", endTime: null, prizeAmount: 10, buyIn: 0 })]);
    expect(screen.getByText("Live but has winnings — should this be Finished?")).toBeTruthy();
    fireEvent.change(field("Status"), { target: { value: "Finished" } });
    fireEvent.change(field("Finish Place"), { target: { value: "12" } });
    fireEvent.change(field("Field Size"), { target: { value: "10" } });
    expect(screen.getByText("Finish place is larger than the field.")).toBeTruthy();
  });
});

describe("edits made while a write is under way", () => {
  // A command that answers when the test says so.
  function held(fn: typeof client.adjustTournament) {
    let answer!: () => void;
    fn.mockReturnValueOnce(new Promise<void>((resolve) => (answer = () => resolve())));
    return async () => {
      await act(async () => answer());
      await flush();
    };
  }
  // The reload brings every entry anew, as the back end's answer does.
  const reloadAnew = (store: { rows: TournamentRow[] }) => (store.rows = store.rows.map((row) => ({ ...row })));

  it("keeps a value typed into the entry while its own save is on its way", async () => {
    const { store } = setup();
    const finish = held(client.adjustTournament);
    fireEvent.change(field("Buy-In"), { target: { value: "22" } });
    fireEvent.click(button("Save"));
    fireEvent.change(field("Fee"), { target: { value: "4" } });
    store.rows = [{ ...rows[0], buyIn: 22, adjusted: true }, rows[1], rows[2]];
    await finish();
    expect(sent()).toEqual([expect.objectContaining({ buyIn: 22, fee: 1 })]);
    expect([field("Buy-In").value, field("Fee").value]).toEqual(["22", "4"]);
    expect(button("Save").disabled).toBe(false);
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()[1]).toMatchObject({ buyIn: 22, fee: 4 });
  });

  const entries = [
    makeRow({ tournamentId: "7", finishPosition: null, adjusted: true, endTime: "2026-06-21T21:00:00Z" }),
    makeRow({ tournamentId: "8", buyIn: 0 }),
  ];

  it.each([
    [
      "Reset to Imported",
      () => {
        const finish = held(client.resetTournamentFromImport);
        fireEvent.click(button("Reset to Imported"));
        fireEvent.click(rowOf("8"));
        return finish;
      },
    ],
    [
      "Save, then Discard & switch",
      () => {
        const finish = held(client.adjustTournament);
        fireEvent.change(field("Buy-In"), { target: { value: "30" } });
        fireEvent.click(button("Save"));
        fireEvent.click(rowOf("8"));
        fireEvent.click(button("Discard & switch"));
        return finish;
      },
    ],
  ])("keeps another entry's edits when a write on the first finishes (%s)", async (_name, startOnFirst) => {
    Object.defineProperty(window, "confirm", { value: () => true, configurable: true, writable: true });
    const { store } = setup(entries);
    expect(rowOf("7").getAttribute("aria-selected")).toBe("true");
    const finish = startOnFirst();
    expect(rowOf("8").getAttribute("aria-selected")).toBe("true");
    fireEvent.change(field("Fee"), { target: { value: "9" } });
    reloadAnew(store);
    await finish();
    expect(client.resetTournamentFromImport.mock.calls.length + client.adjustTournament.mock.calls.length).toBe(1);
    expect(field("Fee").value).toBe("9");
    expect(document.querySelector(".dirty-dot")).toBeTruthy();
  });

  it("asks before Save & Next moves on from edits made while it saved", async () => {
    setup();
    const finish = held(client.adjustTournament);
    fireEvent.change(field("Buy-In"), { target: { value: "3" } });
    fireEvent.click(button("Save & Next"));
    fireEvent.change(field("Fee"), { target: { value: "4" } });
    await finish();
    expect(rowOf("301").getAttribute("aria-selected")).toBe("true");
    expect(field("Fee").value).toBe("4");
    fireEvent.click(button("Discard & switch"));
    expect(rowOf("302").getAttribute("aria-selected")).toBe("true");
  });
});

describe("bulk actions", () => {
  it("marks the selected entries complete, then undoes all of them", async () => {
    setup();
    fireEvent.click(within(rowOf("301")).getByLabelText("Select row"));
    fireEvent.click(within(rowOf("303")).getByLabelText("Select row"), { shiftKey: true });
    expect(screen.getByText("3 selected")).toBeTruthy();
    const bar = document.querySelector(".adjustment-bulk-bar") as HTMLElement;
    fireEvent.click(within(bar).getByRole("button", { name: "Mark Completed" }));
    await flush();
    expect(sent().map((a) => a.tournamentId)).toEqual(["301", "302", "303"]);
    expect(screen.queryByText("3 selected")).toBeNull();
    fireEvent.click(button("Undo"));
    await flush();
    expect(sent()).toHaveLength(6);
    expect(screen.getByText("Undid marked complete (3)")).toBeTruthy();
  });

  it("applies a value to the selection with Enter in the value field", async () => {
    setup();
    fireEvent.click(screen.getByLabelText("Select all visible rows"));
    const value = screen.getByLabelText("Bulk value");
    fireEvent.change(value, { target: { value: "55" } });
    fireEvent.keyDown(value, { key: "Enter" });
    await flush();
    expect(sent().map((a) => a.buyIn)).toEqual([55, 55, 55]);
    expect(screen.getByText("Set Buy-In (3)", { selector: ".save-state" })).toBeTruthy();
  });

  it.each([
    ["Buy-In", "12", "Status"],
    ["Game", "NLHE", "Fee"],
    ["Fee", "3", "Format"],
  ])("after %s %j, switching to %s writes nothing until a value is entered for it", async (first, typed, second) => {
    setup();
    fireEvent.click(screen.getByLabelText("Select all visible rows"));
    const fieldSelect = screen.getByLabelText("Bulk field") as HTMLSelectElement;
    const optionOf = (label: string) =>
      [...fieldSelect.options].find((option) => option.textContent === label)?.value as string;
    fireEvent.change(fieldSelect, { target: { value: optionOf(first) } });
    fireEvent.change(screen.getByLabelText("Bulk value"), { target: { value: typed } });
    expect(button("Apply to 3").disabled).toBe(false);
    fireEvent.change(fieldSelect, { target: { value: optionOf(second) } });
    const value = screen.getByLabelText("Bulk value") as HTMLInputElement;
    expect(value.value).toBe("");
    expect(button("Apply to 3").disabled).toBe(true);
    fireEvent.click(button("Apply to 3"));
    fireEvent.keyDown(value, { key: "Enter" });
    await flush();
    expect(client.adjustTournament).not.toHaveBeenCalled();
  });

  // The back end as the reload sees it: every correction sent is stored.
  function storing(store: { rows: TournamentRow[] }) {
    client.adjustTournament.mockImplementation(async (a: TournamentAdjustment) => {
      store.rows = store.rows.map((row) => (row.tournamentId === a.tournamentId ? { ...row, ...a, adjusted: true } : row));
    });
  }
  // An unsaved Prize on the selected entry (301), then Set Buy-In 7.77 on it and 302.
  function bulkOverEdit() {
    const view = setup();
    storing(view.store);
    fireEvent.change(field("Prize"), { target: { value: "40" } });
    fireEvent.click(within(rowOf("301")).getByLabelText("Select row"));
    fireEvent.click(within(rowOf("302")).getByLabelText("Select row"));
    fireEvent.change(screen.getByLabelText("Bulk value"), { target: { value: "7.77" } });
    fireEvent.click(button("Apply to 2"));
    return view;
  }

  it.each([
    // answer, what is sent (id, buy-in, prize), the editor's Buy-In and Prize after
    ["Save & apply", [["301", 0, 40], ["301", 7.77, 40], ["302", 7.77, 20]], ["7.77", "40"]],
    ["Discard & apply", [["301", 7.77, 20], ["302", 7.77, 20]], ["7.77", "20"]],
    ["Cancel", [], ["0", "40"]],
  ])("asks before a bulk change covers unsaved edits; %s", async (answer, sends, shown) => {
    bulkOverEdit();
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("What would you like to do before the bulk change?");
    expect(client.adjustTournament).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole("button", { name: answer }));
    await flush();
    await flush();
    expect(sent().map((a) => [a.tournamentId, a.buyIn, a.prizeAmount])).toEqual(sends);
    expect([field("Buy-In").value, field("Prize").value]).toEqual(shown);
    // Nothing the editor holds undoes the bulk change.
    if (answer !== "Cancel") expect(button("Save").disabled).toBe(true);
    expect(screen.queryByText("2 selected") == null).toBe(answer !== "Cancel");
  });

  it("shows the stored values of the fields not edited when a reload changes them under an edit", async () => {
    const { store, onRefresh } = setup();
    fireEvent.change(field("Fee"), { target: { value: "4" } });
    // Another write (a bulk change on a later visit, an import) stores a new buy-in meanwhile.
    store.rows = [{ ...rows[0], buyIn: 7.77, adjusted: true }, rows[1], rows[2]];
    await act(() => onRefresh());
    expect([field("Buy-In").value, field("Fee").value]).toEqual(["7.77", "4"]);
    fireEvent.click(button("Save"));
    await flush();
    expect(sent()[0]).toMatchObject({ tournamentId: "301", buyIn: 7.77, fee: 4 });
  });

  it("keeps Apply off until the value suits the field", () => {
    setup();
    fireEvent.click(screen.getByLabelText("Select all visible rows"));
    fireEvent.change(screen.getByLabelText("Bulk field"), { target: { value: "status" } });
    expect(button("Apply to 3").disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Bulk value"), { target: { value: "Finished" } });
    expect(button("Apply to 3").disabled).toBe(false);
    fireEvent.change(screen.getByLabelText("Bulk field"), { target: { value: "gameType" } });
    fireEvent.change(screen.getByLabelText("Bulk value"), { target: { value: "   " } });
    expect(button("Apply to 3").disabled).toBe(true);
  });
});

describe("reset and removal", () => {
  it("Reset to Imported is off for an entry never adjusted and asks first with unsaved edits", async () => {
    const confirm = vi.fn(() => false);
    Object.defineProperty(window, "confirm", { value: confirm, configurable: true, writable: true });
    setup([makeRow({ tournamentId: "7", adjusted: true, finishPosition: null }), makeRow({ tournamentId: "8", buyIn: 0 })]);
    fireEvent.change(field("Fee"), { target: { value: "9" } });
    fireEvent.click(button("Reset to Imported"));
    expect(confirm).toHaveBeenCalledWith("Discard unsaved edits and reset this row to the imported summary?");
    expect(client.resetTournamentFromImport).not.toHaveBeenCalled();
    confirm.mockReturnValue(true);
    fireEvent.click(button("Reset to Imported"));
    await flush();
    expect(client.resetTournamentFromImport).toHaveBeenCalledWith("7", 1);
    expect(screen.getByText("Reset to imported")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toContain("Reset to imported summary");
  });

  it("removes an entry only behind its typed id", async () => {
    const { store } = setup([rows[2]]);
    expect(button("Reset to Imported").disabled).toBe(true);
    fireEvent.click(button("Remove"));
    const input = screen.getByPlaceholderText("303");
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: "303x" } });
    expect(button("Delete Tournament").disabled).toBe(true);
    fireEvent.change(input, { target: { value: " 303 " } });
    store.rows = [];
    fireEvent.click(button("Delete Tournament"));
    await flush();
    expect(client.deleteTournament).toHaveBeenCalledWith("303", 2);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("No tournament selected.")).toBeTruthy();
  });

  it("after a removal shows the next entry alone: no Deleted message, no earlier undo", async () => {
    const { store } = setup();
    fireEvent.change(field("Fee"), { target: { value: "3" } });
    store.rows = [{ ...rows[0], fee: 3, adjusted: true }, rows[1], rows[2]];
    fireEvent.click(button("Save"));
    await flush();
    expect(screen.getByRole("status").textContent).toContain("Saved");

    fireEvent.click(button("Remove"));
    fireEvent.change(screen.getByPlaceholderText("301"), { target: { value: "301" } });
    store.rows = [rows[1], rows[2]];
    fireEvent.click(button("Delete Tournament"));
    await flush();
    expect(client.deleteTournament).toHaveBeenCalledWith("301", 1);
    expect(rowOf("302").getAttribute("aria-selected")).toBe("true");
    expect(document.querySelector(".adjustment-editor-card .retro-card-header")?.textContent).toContain("Beta");
    expect(document.querySelector(".adjustment-footer .save-state")).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
  });
});
