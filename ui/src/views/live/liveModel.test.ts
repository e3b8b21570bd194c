import { describe, expect, it } from "vitest";
import type { EvPoint } from "../../backend/types";
import { makeRow } from "../testRows";
import { cardEvPoints, finishEvents, sessionTotals, sortLiveRows, sortRecentRows } from "./liveModel";

const ids = (list: readonly { tournamentId: string }[]) => list.map((r) => r.tournamentId);

describe("live sorting", () => {
  const live = [
    makeRow({ tournamentId: "a", buyIn: 11, startTime: "2024-03-10T10:00:00Z" }),
    makeRow({ tournamentId: "b", buyIn: 55, startTime: null, lastPlayedAt: "2024-03-10T12:00:00Z" }),
    makeRow({ tournamentId: "c", buyIn: 22, startTime: null, lastPlayedAt: null }),
  ];

  it.each([
    ["buyin", "desc", ["b", "c", "a"]],
    ["buyin", "asc", ["a", "c", "b"]],
    ["time", "desc", ["b", "a", "c"]],
    ["time", "asc", ["c", "a", "b"]],
  ] as const)("live tables by %s %s", (key, direction, expected) => {
    expect(ids(sortLiveRows(live, key, direction))).toEqual(expected);
  });

  const recent = [
    makeRow({ tournamentId: "a", buyIn: 11, profit: 30, endTime: "2024-03-10T10:00:00Z" }),
    makeRow({ tournamentId: "b", buyIn: 55, profit: -55, endTime: null, lastPlayedAt: "2024-03-10T12:00:00Z" }),
    makeRow({ tournamentId: "c", buyIn: 22, profit: 0, endTime: "2024-03-09T10:00:00Z" }),
  ];

  it.each([
    ["time", "desc", ["b", "a", "c"]],
    ["buyin", "desc", ["b", "c", "a"]],
    ["profit", "desc", ["a", "c", "b"]],
    ["profit", "asc", ["b", "c", "a"]],
  ] as const)("recent finishes by %s %s", (key, direction, expected) => {
    expect(ids(sortRecentRows(recent, key, direction))).toEqual(expected);
  });
});

describe("session figures", () => {
  it("sums the base amounts of the session rows, not the row's own currency", () => {
    const rows = [
      makeRow({ buyIn: 10, prizeAmount: 99, bountiesWon: 99, baseBuyIn: 11, basePrizeAmount: 0, baseBountiesWon: 2.5 }),
      makeRow({ buyIn: 50, prizeAmount: 99, bountiesWon: 99, baseBuyIn: 55, basePrizeAmount: 120.25, baseBountiesWon: 0 }),
      makeRow({ buyIn: 20, prizeAmount: 99, bountiesWon: 99, baseBuyIn: 22, basePrizeAmount: 0, baseBountiesWon: 0 }),
    ];
    const totals = sessionTotals(rows);
    expect(totals.buyIns).toBeCloseTo(88, 6);
    expect(totals.cashes).toBeCloseTo(120.25, 6);
    expect(totals.bounties).toBeCloseTo(2.5, 6);
    expect(totals.net).toBeCloseTo(34.75, 6);
    expect(sessionTotals([])).toEqual({ buyIns: 0, cashes: 0, bounties: 0, net: 0 });
  });

  it("keeps the EV points of session entries only", () => {
    const point = (tournamentId: string) => ({ tournamentId }) as EvPoint;
    const rows = [makeRow({ tournamentId: "1" }), makeRow({ tournamentId: "2" })];
    expect(cardEvPoints([point("1"), point("3"), point("2"), point("1")], rows).map((p) => p.tournamentId)).toEqual(["1", "2", "1"]);
  });
});

describe("finish events", () => {
  it("takes the first 12 received finishes and orders them newest first", () => {
    const rows = Array.from({ length: 130 }, (_, i) =>
      makeRow({ tournamentId: String(1000 + i), endTime: new Date(Date.UTC(2024, 0, 1 + ((i * 7) % 30))).toISOString() }),
    );
    const events = finishEvents(rows, "2024-03-01T00:00:00Z");
    expect(events).toHaveLength(12);
    expect(new Set(events.map((e) => e.path))).toEqual(new Set(ids(rows.slice(0, 12))));
    const times = events.map((e) => Date.parse(e.at));
    expect(times).toEqual([...times].sort((a, b) => b - a));
  });

  it.each([
    [{ tournamentId: "3918200981", finishPosition: 4, prizeAmount: 156.5, bountiesWon: 12.5 }, -18200981, "Hot $22 finished 4th for $169"],
    [{ tournamentId: "abc", finishPosition: null, prizeAmount: 0, bountiesWon: 0 }, -1, "Hot $22 finished - for $0.00"],
    [{ tournamentId: "1200000000", finishPosition: 1, prizeAmount: 100, bountiesWon: 0, currency: "EUR" }, -1, "Hot $22 finished 1st for €100"],
  ])("%j gives id %i and message %s", (fields, id, message) => {
    const [event] = finishEvents([makeRow({ name: "Hot $22", entryNumber: 2, ...fields })], "x");
    expect(event).toMatchObject({ id, kind: "finish", status: "ok", path: fields.tournamentId, message });
  });

  it.each([
    [{ endTime: "e", lastPlayedAt: "l", startTime: "s" }, "e"],
    [{ endTime: null, lastPlayedAt: "l", startTime: "s" }, "l"],
    [{ endTime: null, lastPlayedAt: null, startTime: "s" }, "s"],
    [{ endTime: null, lastPlayedAt: null, startTime: null }, "updated"],
  ])("takes its time from %j", (fields, at) => {
    expect(finishEvents([makeRow(fields)], "updated")[0].at).toBe(at);
  });
});
