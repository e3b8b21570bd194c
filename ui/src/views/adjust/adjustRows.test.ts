import { describe, expect, it } from "vitest";
import {
  adjustCounts,
  arrowTarget,
  countLine,
  entryDateKey,
  entryKey,
  filterAdjustRows,
  findEntry,
  nextEntryKey,
  nextSort,
  pageCount,
  tournamentIssue,
  type AdjustFilters,
  type AdjustSortField,
} from "./adjustRows";
import { addRange, allChecked, setPageChecked, toggleKey } from "./bulkSelection";
import { makeRow } from "./rowFixture";
import type { TournamentRow } from "../../backend/types";
import { entryLabel } from "../../format";

// Two entries compared by the sort field, as the list's order is defined
// (an unset place counts as 999999, a time as its instant or 0): the oracle
// that the list's keyed sort must agree with.
const orderKeys: Record<AdjustSortField, (row: TournamentRow) => string | number> = {
  name: entryLabel,
  status: (row) => row.status,
  issue: (row) => tournamentIssue(row) ?? "OK",
  buyIn: (row) => row.buyIn,
  profit: (row) => row.profit,
  finish: (row) => row.finishPosition ?? 999999,
  time: (row) => Date.parse(row.endTime || row.lastPlayedAt || row.startTime || "") || 0,
};
const collator = new Intl.Collator();
function compareAdjustRows(a: TournamentRow, b: TournamentRow, field: AdjustSortField, dir: "asc" | "desc"): number {
  const [x, y] = [orderKeys[field](a), orderKeys[field](b)];
  const order = typeof x === "number" && typeof y === "number" ? x - y : collator.compare(String(x), String(y));
  return (dir === "asc" ? 1 : -1) * order;
}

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

describe("the filtered list against a row-by-row reading", () => {
  // Many entries with repeated names, statuses, issues, amounts and times, so
  // that sorts meet ties and every filter keeps some and drops some.
  const many = Array.from({ length: 240 }, (_, i) =>
    makeRow({
      tournamentId: String(5000 + (i % 180)),
      entryNumber: 1 + Math.floor(i / 180),
      name: ["Alpha", "beta", "Gamma", "Élan", "  "][i % 5],
      status: i % 7 === 0 ? "Live" : "Finished",
      buyIn: [0, 5.5, 11, 11, 55][i % 5] * (i % 3 === 0 ? 1 : 2),
      profit: (i % 13) - 6,
      finishPosition: i % 11 === 0 ? null : (i * 37) % 150,
      totalPlayers: i % 17 === 0 ? null : 120,
      endTime: i % 9 === 0 ? null : `2026-05-${String(1 + (i % 28)).padStart(2, "0")}T${String(i % 24).padStart(2, "0")}:00:00Z`,
      lastPlayedAt: i % 4 === 0 ? null : "2026-05-15T12:00:00Z",
      accountingDate: i % 6 === 0 ? null : `2026-05-${String(1 + (i % 28)).padStart(2, "0")}`,
      tournamentType: i % 10 === 0 ? "Freeroll" : "PKO",
    }),
  );
  // What the list must be: each entry tested on its own, then a stable sort
  // that compares two entries at a time.
  function expected(filters: AdjustFilters) {
    const q = filters.query.trim().toLowerCase();
    return many
      .filter((row) => {
        const issue = tournamentIssue(row);
        if (filters.statusFilter === "open" && row.status === "Finished") return false;
        if (filters.statusFilter === "finished" && row.status !== "Finished") return false;
        if (filters.issueFilter === "needsInfo" && issue == null) return false;
        if (filters.issueFilter === "complete" && issue != null) return false;
        const key = entryDateKey(row);
        if ((filters.startDate || filters.endDate) && key == null) return false;
        if (filters.startDate && key! < filters.startDate) return false;
        if (filters.endDate && key! > filters.endDate) return false;
        const text = [row.name, row.tournamentId, row.status, row.gameType ?? "", row.tournamentType ?? "", issue ?? "", String(row.entryNumber)];
        return q === "" || text.join(" ").toLowerCase().includes(q);
      })
      .sort((a, b) => compareAdjustRows(a, b, filters.sortField, filters.sortDir));
  }
  const fields: AdjustSortField[] = ["time", "name", "status", "issue", "buyIn", "profit", "finish"];
  const cases: Array<[string, Partial<AdjustFilters>]> = [
    ...fields.flatMap((sortField) => (["asc", "desc"] as const).map((sortDir): [string, Partial<AdjustFilters>] => [`${sortField} ${sortDir}`, { sortField, sortDir }])),
    ["needs info by time", { issueFilter: "needsInfo" }],
    ["complete and finished by name", { issueFilter: "complete", statusFilter: "finished", sortField: "name", sortDir: "asc" }],
    ["open by profit", { statusFilter: "open", sortField: "profit", sortDir: "desc" }],
    ["a date range by issue", { startDate: "2026-05-05", endDate: "2026-05-20", sortField: "issue", sortDir: "desc" }],
    ["a query by finish", { query: " MISSING ", sortField: "finish", sortDir: "asc" }],
    ["a query for an entry number", { query: "5001 finished 2", sortField: "buyIn", sortDir: "asc" }],
  ];
  it.each(cases)("%s", (_, changes) => {
    const filters = { ...noFilters, ...changes };
    expect(filterAdjustRows(many, filters).map(entryKey)).toEqual(expected(filters).map(entryKey));
  });

  it("counts what a row-by-row count gives", () => {
    const issues = many.filter((row) => tournamentIssue(row) != null).length;
    const finished = many.filter((row) => row.status === "Finished").length;
    expect(adjustCounts(many)).toEqual({ needsInfo: issues, open: many.length - finished, finished, all: many.length });
  });

  it.each([
    ["an entry by its key", "5003:1", "5003:1"],
    ["a later entry of a tournament", "5003:2", "5003:2"],
    ["no entry for an unknown number", "5003:3", null],
    ["no entry for a number written otherwise", "5003:01", null],
    ["no entry for a text without a number", "5003", null],
    ["no entry for an empty text", "", null],
  ])("finds %s", (_, key, found) => {
    const entry = findEntry(many, key);
    expect(entry == null ? null : entryKey(entry)).toBe(found);
  });

  it("finds an entry whose tournament id holds a colon", () => {
    const odd = [makeRow({ tournamentId: "a:b", entryNumber: 2 }), makeRow({ tournamentId: "a", entryNumber: 2 })];
    expect(findEntry(odd, "a:b:2")).toBe(odd[0]);
    expect(findEntry(odd, "a:2")).toBe(odd[1]);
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
