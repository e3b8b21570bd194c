import { describe, expect, it } from "vitest";
import { makeRow } from "../views/testRows";
import {
  formatResultAmount,
  nextResultSort,
  searchResultRows,
  sortResultRows,
  visibleResultRows,
  type ResultSortField,
} from "./resultsTableModel";

const rows = [
  makeRow({ tournamentId: "100", name: "beta", finishPosition: 3, buyIn: 5, bountiesWon: 1, prizeAmount: 0, profit: -4, endTime: "2024-03-02T10:00:00Z" }),
  makeRow({ tournamentId: "200", name: "Alpha", finishPosition: null, buyIn: 50, bountiesWon: 0, prizeAmount: 90, profit: 40, endTime: null, lastPlayedAt: "2024-03-05T10:00:00Z" }),
  makeRow({ tournamentId: "300", name: "gamma", finishPosition: 1, buyIn: 5, bountiesWon: 7, prizeAmount: 20, profit: 22, endTime: "2024-03-01T10:00:00Z" }),
];
const ids = (list: readonly { tournamentId: string }[]) => list.map((r) => r.tournamentId);

describe("results table rows", () => {
  it.each<[ResultSortField, "asc" | "desc", string[]]>([
    ["name", "asc", ["200", "100", "300"]],
    ["place", "asc", ["300", "100", "200"]],
    ["place", "desc", ["200", "100", "300"]],
    ["buyIn", "desc", ["200", "100", "300"]],
    ["buyIn", "asc", ["100", "300", "200"]],
    ["bounty", "desc", ["300", "100", "200"]],
    ["prize", "desc", ["200", "300", "100"]],
    ["profit", "desc", ["200", "300", "100"]],
    ["time", "desc", ["200", "100", "300"]],
    ["time", "asc", ["300", "100", "200"]],
  ])("sorts by %s %s", (field, direction, expected) => {
    expect(ids(sortResultRows(rows, field, direction))).toEqual(expected);
  });

  it("keeps the input order of ties in both directions", () => {
    const tied = [makeRow({ tournamentId: "a", buyIn: 1 }), makeRow({ tournamentId: "b", buyIn: 1 })];
    expect(ids(sortResultRows(tied, "buyIn", "desc"))).toEqual(["a", "b"]);
    expect(ids(sortResultRows(tied, "buyIn", "asc"))).toEqual(["a", "b"]);
  });

  it.each([
    ["  ALP ", ["200"]],
    ["00", ["100", "200", "300"]],
    ["3", ["300"]],
    ["", ["100", "200", "300"]],
    ["zeta", []],
  ])("searches %j", (search, expected) => {
    expect(ids(searchResultRows(rows, search))).toEqual(expected);
  });

  it("sorts ascending first on name and place, descending on the rest, and flips on the same column", () => {
    const start = { field: "profit" as const, direction: "desc" as const };
    expect(nextResultSort(start, "name")).toEqual({ field: "name", direction: "asc" });
    expect(nextResultSort(start, "place")).toEqual({ field: "place", direction: "asc" });
    expect(nextResultSort(start, "buyIn")).toEqual({ field: "buyIn", direction: "desc" });
    expect(nextResultSort(start, "profit")).toEqual({ field: "profit", direction: "asc" });
  });

  it("limits only without a search", () => {
    const many = Array.from({ length: 250 }, (_, i) => i);
    expect(visibleResultRows(many, "", 200, false)).toMatchObject({ total: 250, limited: true });
    expect(visibleResultRows(many, "", 200, false).rows).toHaveLength(200);
    expect(visibleResultRows(many, "", 200, true).rows).toHaveLength(250);
    expect(visibleResultRows(many, "x", 200, false)).toMatchObject({ total: 250, limited: false });
    expect(visibleResultRows(many, "", undefined, false).rows).toHaveLength(250);
    expect(visibleResultRows(many.slice(0, 200), "", 200, false).limited).toBe(false);
  });
});

describe("result amounts", () => {
  it.each([
    [25, { buyIn: 10, currency: "USD" }, "buyins", true, "+2.5 BI"],
    [0, { buyIn: 0, currency: "USD" }, "buyins", true, "+0 BI"],
    [5, { buyIn: 0, currency: "USD" }, "buyins", false, "0 BI"],
    [-5, { buyIn: 20, currency: "USD" }, "buyins", true, "-0.25 BI"],
    [12.5, { buyIn: 10, currency: "EUR" }, "money", false, "€12.50"],
    [12.5, { buyIn: 10, currency: "EUR" }, "money", true, "+€12.50"],
    [-3, { buyIn: 10, currency: "GBP" }, "money", true, "-£3.00"],
  ] as const)("%d of %j in %s (signed %s) reads %s", (value, entry, mode, signed, text) => {
    expect(formatResultAmount(value, entry, mode, signed)).toBe(text);
  });
});
