import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { TournamentAdjustment } from "../../backend/types";
import {
  adjustmentWarnings,
  bulkPlan,
  bulkPatch,
  bulkValueReady,
  currencyInput,
  derivedFigures,
  fromDateTimeLocal,
  hasUnsavedChanges,
  markCompleted,
  markNoCash,
  normalizeAdjustment,
  parseCountInput,
  parseMoneyInput,
  parsePositiveInput,
  reEntriesText,
  reopenLive,
  selectedEntries,
  textOrNull,
  toAdjustment,
  toDateTimeLocal,
  undoLabel,
} from "./adjustment";
import { makeRow } from "./rowFixture";

const base = (o: Partial<TournamentAdjustment> = {}): TournamentAdjustment => ({ ...toAdjustment(makeRow()), ...o });

describe("input conversions", () => {
  it.each([
    ["12.5", 12.5, 12, 12, "12.5"],
    ["", 0, 7, null, null],
    ["  ", 0, 7, null, null],
    ["-3", 0, 0, 1, "-3"],
    ["0", 0, 0, 1, "0"],
    ["3.7", 3.7, 3, 3, "3.7"],
    ["abc", 0, 7, null, "abc"],
  ])("%j", (text, money, count, positive, trimmed) => {
    expect(parseMoneyInput(text)).toBe(money);
    expect(parseCountInput(text, 7)).toBe(count);
    expect(parsePositiveInput(text)).toBe(positive);
    expect(textOrNull(text)).toBe(trimmed);
  });

  it("upper-cases the currency and keeps three letters", () => {
    expect(currencyInput("eur")).toBe("EUR");
    expect(currencyInput("euro")).toBe("EUR");
  });
});

describe("date-and-time fields", () => {
  // A zone with an offset, so a time that ignored the zone would move.
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "America/Denver";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it("shows a stored instant in the machine's zone and sends it back as that instant", () => {
    const stored = "2026-06-21T18:02:00Z";
    const local = toDateTimeLocal(stored);
    const d = new Date(stored);
    expect(local).toBe(
      `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}T${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`,
    );
    expect(fromDateTimeLocal(local)).toBe(stored);
  });

  it("sends a typed local time as RFC 3339 UTC", () => {
    const sent = fromDateTimeLocal("2026-01-05T09:30");
    expect(sent).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
    expect(new Date(sent as string).getTime()).toBe(new Date(2026, 0, 5, 9, 30).getTime());
  });

  it.each([
    [null, ""],
    ["", ""],
    ["not a time at all, long", "not a time at al"],
  ])("toDateTimeLocal(%j)", (text, shown) => {
    expect(toDateTimeLocal(text)).toBe(shown);
  });

  it("keeps an empty field as none and an unknown text as typed", () => {
    expect(fromDateTimeLocal("")).toBeNull();
    expect(fromDateTimeLocal("tomorrow")).toBe("tomorrow");
  });
});

describe("normalizeAdjustment", () => {
  it("fills the name, currency and amounts and drops a live entry's end", () => {
    const n = normalizeAdjustment(
      base({
        name: "   ",
        currency: " eur ",
        gameType: "  ",
        tournamentType: " KO ",
        status: "Live",
        buyIn: -5,
        fee: Number.NaN,
        totalPlayers: 0,
        finishPosition: 2.9,
        bountyCount: 3.7,
        startTime: " ",
        endTime: "2026-06-20T21:00:00Z",
      }),
    );
    expect(n).toMatchObject({
      name: "Tournament #1000",
      currency: "EUR",
      gameType: null,
      tournamentType: "KO",
      buyIn: 0,
      fee: 0,
      totalPlayers: 1,
      finishPosition: 2,
      bountyCount: 3,
      startTime: null,
      endTime: null,
    });
    expect(normalizeAdjustment(base({ currency: "" })).currency).toBe("USD");
    expect(Object.keys(n)).toEqual(Object.keys(base()));
  });

  it("sees no unsaved change where normalisation removes the difference", () => {
    const row = makeRow({ status: "Live", endTime: null });
    expect(hasUnsavedChanges({ ...toAdjustment(row), name: "Sunday Test  ", endTime: "x", currency: "usd" }, row)).toBe(false);
    expect(hasUnsavedChanges({ ...toAdjustment(row), buyIn: 12 }, row)).toBe(true);
    expect(hasUnsavedChanges(null, row)).toBe(false);
  });

  it("keeps Finished and turns any other status into Live", () => {
    expect(toAdjustment(makeRow({ status: "Running" })).status).toBe("Live");
  });
});

describe("adjustmentWarnings", () => {
  it.each([
    ["complete entry", {}, []],
    ["place beyond the field", { finishPosition: 12, totalPlayers: 10 }, ["finishPosition:error:Finish place is larger than the field."]],
    ["live with winnings", { status: "Live", prizeAmount: 0, bountiesWon: 3 }, ["prizeAmount:warn:Live but has winnings — should this be Finished?"]],
    ["cashed without place", { finishPosition: null }, ["finishPosition:warn:Cashed but no finish place set."]],
  ])("%s", (_label, o, expected) => {
    const w = adjustmentWarnings(base(o as Partial<TournamentAdjustment>)).map((x) => `${x.field}:${x.level}:${x.message}`);
    expect(w).toEqual(expected);
  });
});

describe("quick and bulk actions", () => {
  const now = new Date("2026-07-01T12:00:00.000Z");

  it("takes the end from the entry, else its last hand, else now", () => {
    const working = base({ endTime: "typed" });
    expect(markCompleted(working, makeRow(), now).endTime).toBe("2026-06-20T21:00:00Z");
    expect(markCompleted(working, makeRow({ endTime: null }), now).endTime).toBe("2026-06-20T20:59:00Z");
    expect(markCompleted(working, makeRow({ endTime: null, lastPlayedAt: null }), now).endTime).toBe("2026-07-01T12:00:00.000Z");
    expect(markNoCash(working, makeRow(), now)).toMatchObject({ status: "Finished", prizeAmount: 0, bountiesWon: 0, bountyCount: 0 });
    const reopened = normalizeAdjustment(reopenLive(working));
    expect(reopened).toMatchObject({ status: "Live", endTime: null, finishPosition: null });
  });

  it("builds bulk adjustments from the stored entries in snapshot order", () => {
    const rows = [makeRow({ tournamentId: "a", buyIn: 5 }), makeRow({ tournamentId: "b" }), makeRow({ tournamentId: "c" })];
    const chosen = selectedEntries(rows, new Set(["c:1", "a:1", "gone:1"]));
    expect(chosen.map((r) => r.tournamentId)).toEqual(["a", "c"]);
    const plan = bulkPlan(chosen, { kind: "set", field: "buyIn", value: "22" });
    expect(plan?.label).toBe("Set Buy-In (2)");
    expect(plan?.adjustments.map((a) => a.buyIn)).toEqual([22, 22]);
    expect(plan?.prevs.map((a) => a.buyIn)).toEqual([5, 11]);
    expect(bulkPlan(chosen, { kind: "noCash" }, now)?.label).toBe("Marked no cash (2)");
    expect(bulkPlan([], { kind: "complete" })).toBeNull();
    expect(undoLabel("Marked complete (3)")).toBe("Undid marked complete (3)");
  });

  it.each([
    ["fee", "-1", { fee: 0 }],
    ["totalPlayers", "", { totalPlayers: null }],
    ["finishPosition", "4.5", { finishPosition: 4 }],
    ["status", "", { status: "Live" }],
    ["status", "Finished", { status: "Finished" }],
    ["currency", " gbpx", { currency: "GBP" }],
    ["gameType", "  ", { gameType: null }],
  ] as const)("bulkPatch(%s, %j)", (field, value, patch) => {
    expect(bulkPatch(field, value)).toEqual(patch);
  });

  it.each([
    ["status", "", false],
    ["status", "Live", true],
    ["status", "Finished", true],
    ["buyIn", "", false],
    ["buyIn", "  ", false],
    ["buyIn", "NLHE", false],
    ["buyIn", "12", true],
    ["fee", "0", true],
    ["totalPlayers", "1e400", false],
    ["finishPosition", " 3 ", true],
    ["gameType", "   ", false],
    ["gameType", "NLHE", true],
    ["currency", "eur", true],
  ] as const)("bulkValueReady(%s, %j) is %s", (field, value, ready) => {
    expect(bulkValueReady(field, value)).toBe(ready);
  });

  it("derives the figures and the re-entry text", () => {
    expect(derivedFigures(base({ buyIn: 10, prizeAmount: 15, bountiesWon: 5 }))).toEqual({ net: 10, returned: 20, roi: 100 });
    expect(derivedFigures(base({ buyIn: 0, prizeAmount: 0, bountiesWon: 0 })).roi).toBe(0);
    expect([0, 1, 2].map(reEntriesText)).toEqual([null, "1 re-entry", "2 re-entries"]);
  });
});
