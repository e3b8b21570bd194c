import { describe, expect, it } from "vitest";
import {
  adjustCounts,
  arrowTarget,
  countLine,
  entryDateKey,
  entryKey,
  filterAdjustRows,
  nextEntryKey,
  nextSort,
  pageCount,
  tournamentIssue,
  type AdjustFilters,
} from "./adjustRows";
import { addRange, allChecked, setPageChecked, toggleKey } from "./bulkSelection";
import { makeRow } from "./rowFixture";

const noFilters: AdjustFilters = {
  query: "",
  statusFilter: "all",
  issueFilter: "all",
  startDate: "",
  endDate: "",
  sortField: "time",
  sortDir: "desc",
};

describe("tournamentIssue", () => {
  it.each([
    ["blank name comes first", { name: "   ", currency: "", buyIn: 0 }, "Missing name"],
    ["blank currency", { currency: " " }, "Missing currency"],
    ["no buy-in", { buyIn: 0 }, "Missing buy-in"],
    ["freeroll in capitals has no buy-in issue", { buyIn: 0, name: "Big FREEROLL" }, null],
    ["freeroll in the type", { buyIn: 0, tournamentType: "Freeroll" }, null],
    ["adjusted entry with buy-in 0", { buyIn: 0, adjusted: true }, null],
    ["finished without end nor last hand", { endTime: null, lastPlayedAt: "" }, "Missing end"],
    ["last hand stands in for the end", { endTime: null }, null],
    ["no place", { finishPosition: null }, "Missing place"],
    ["no field", { totalPlayers: null }, "Missing field"],
    ["place beyond the field", { finishPosition: 12, totalPlayers: 10 }, "Place > field"],
    ["field 0 counts as set", { finishPosition: 1, totalPlayers: 0 }, "Place > field"],
    ["live entry needs no end or place", { status: "Live", endTime: null, lastPlayedAt: null, finishPosition: null }, null],
  ])("%s", (_label, overrides, issue) => {
    expect(tournamentIssue(makeRow(overrides))).toBe(issue);
  });
});

describe("filters, sort and counters", () => {
  const rows = [
    makeRow({ tournamentId: "1", name: "Alpha", endTime: "2026-06-01T10:00:00Z", accountingDate: "2026-06-01", buyIn: 0 }),
    makeRow({ tournamentId: "2", name: "Beta", status: "Live", endTime: null, accountingDate: null, lastPlayedAt: "2026-06-05T10:00:00Z", finishPosition: null }),
    makeRow({ tournamentId: "3", name: "Gamma", endTime: "2026-06-03T10:00:00Z", accountingDate: "2026-06-03", finishPosition: null }),
    makeRow({ tournamentId: "4", name: "Delta", endTime: null, lastPlayedAt: null, startTime: null, accountingDate: null }),
  ];

  it("counts over all entries", () => {
    expect(adjustCounts(rows)).toEqual({ needsInfo: 3, open: 1, finished: 3, all: 4 });
    expect(adjustCounts([])).toEqual({ needsInfo: 0, open: 0, finished: 0, all: 0 });
  });

  it("filters by status, data and query", () => {
    const ids = (f: Partial<AdjustFilters>) => filterAdjustRows(rows, { ...noFilters, ...f }).map((r) => r.tournamentId);
    expect(ids({ statusFilter: "open" })).toEqual(["2"]);
    expect(ids({ statusFilter: "finished", issueFilter: "complete" })).toEqual([]);
    expect(ids({ issueFilter: "needsInfo" }).sort()).toEqual(["1", "3", "4"]);
    expect(ids({ query: "  missing BUY " })).toEqual(["1"]);
    expect(ids({ query: "   " })).toHaveLength(4);
  });

  it("leaves out entries without a date key when a date bound is set", () => {
    expect(entryDateKey(rows[1])).toBe("2026-06-05");
    expect(entryDateKey(rows[3])).toBeNull();
    const ids = filterAdjustRows(rows, { ...noFilters, startDate: "2026-06-02", sortDir: "asc" }).map((r) => r.tournamentId);
    expect(ids).toEqual(["3", "2"]);
    const upTo = filterAdjustRows(rows, { ...noFilters, endDate: "2026-06-03" }).map((r) => r.tournamentId);
    expect(upTo).toEqual(["3", "1"]);
  });

  it("sorts unset places last ascending and first descending, issues before OK", () => {
    const ids = (f: Partial<AdjustFilters>) => filterAdjustRows(rows, { ...noFilters, ...f }).map((r) => r.tournamentId);
    expect(ids({ sortField: "finish", sortDir: "asc" })).toEqual(["1", "4", "2", "3"]);
    expect(ids({ sortField: "finish", sortDir: "desc" })).toEqual(["2", "3", "1", "4"]);
    const issueOrder = filterAdjustRows([makeRow({ tournamentId: "ok" }), rows[0]], { ...noFilters, sortField: "issue", sortDir: "asc" });
    expect(issueOrder.map((r) => r.tournamentId)).toEqual(["1", "ok"]);
  });

  it("picks the sort direction for a new field and flips the current one", () => {
    expect(nextSort({ sortField: "time", sortDir: "desc" }, "name")).toEqual({ sortField: "name", sortDir: "asc" });
    expect(nextSort({ sortField: "time", sortDir: "desc" }, "buyIn")).toEqual({ sortField: "buyIn", sortDir: "desc" });
    expect(nextSort({ sortField: "buyIn", sortDir: "desc" }, "buyIn")).toEqual({ sortField: "buyIn", sortDir: "asc" });
  });
});

describe("paging and movement", () => {
  const fmt = (n: number) => n.toLocaleString("en-US");

  it("writes the count line", () => {
    expect(countLine(0, 100, 0, 0, 0, fmt)).toBe("0 shown // 0 matching // 0 records");
    expect(countLine(1, 100, 100, 523, 1204, fmt)).toBe("101-200 shown // 523 matching // 1,204 records");
    expect(pageCount(0, 50)).toBe(1);
    expect(pageCount(251, 250)).toBe(2);
  });

  it("moves along the filtered list and holds at the ends", () => {
    const list = [makeRow({ tournamentId: "a" }), makeRow({ tournamentId: "b" })];
    expect(arrowTarget(list, "a:1", 1)).toBe("b:1");
    expect(arrowTarget(list, "b:1", 1)).toBe("b:1");
    expect(arrowTarget(list, "a:1", -1)).toBe("a:1");
    expect(arrowTarget(list, "hidden:1", -1)).toBe("a:1");
    expect(arrowTarget([], "a:1", 1)).toBeNull();
    expect(nextEntryKey(list, "a:1")).toBe("b:1");
    expect(nextEntryKey(list, "b:1")).toBeNull();
    expect(nextEntryKey(list, "hidden:1")).toBeNull();
    expect(entryKey({ tournamentId: "7", entryNumber: 2 })).toBe("7:2");
  });
});

describe("bulk selection", () => {
  const page = ["a", "b", "c", "d"];

  it("adds a range from the anchor without removing, and only the row without one", () => {
    expect([...addRange(new Set(), page, null, 2)]).toEqual(["c"]);
    expect([...addRange(new Set(["x"]), page, 3, 1)].sort()).toEqual(["b", "c", "d", "x"]);
    expect([...toggleKey(new Set(["a"]), "a")]).toEqual([]);
  });

  it("ticks and unticks the shown page, keeping keys of other pages", () => {
    const all = setPageChecked(new Set(["z"]), page, true);
    expect(allChecked(all, page)).toBe(true);
    expect([...setPageChecked(all, page, false)]).toEqual(["z"]);
    expect(allChecked(new Set(), [])).toBe(false);
  });
});
