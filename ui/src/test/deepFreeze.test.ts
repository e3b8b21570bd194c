import { describe, expect, it } from "vitest";
import { sampleSnapshot } from "./snapshots";

// Every view's tests rely on this: a write anywhere in an answer must throw.
describe("deepFreeze", () => {
  it("makes writes at every depth of a snapshot throw", () => {
    const snapshot = sampleSnapshot() as unknown as Record<string, any>;
    expect(() => (snapshot.dbPath = "x")).toThrow(TypeError);
    expect(() => (snapshot.config.buyInLevels[0] = 1)).toThrow(TypeError);
    expect(() => snapshot.tournaments.push(snapshot.tournaments[0])).toThrow(TypeError);
    expect(() => (snapshot.tournaments[0].name = "x")).toThrow(TypeError);
    expect(() => snapshot.tournaments[0].chipHistory.sort()).toThrow(TypeError);
    expect(() => (snapshot.sessions[0].profit = 0)).toThrow(TypeError);
  });
});
