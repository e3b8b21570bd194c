import { describe, expect, it } from "vitest";
import { accountingDateOf, entryLabel, tournamentTypeLabel } from "./entries";

const base = { tournamentType: null, gameType: null, bountyBuyIn: 0, bountiesWon: 0, bountyCount: 0 };

describe("entry helpers", () => {
  it("labels re-entries with their number", () => {
    expect(entryLabel({ name: "Hot $22", entryNumber: 1 })).toBe("Hot $22");
    expect(entryLabel({ name: "Hot $22", entryNumber: 3 })).toBe("Hot $22 [3]");
  });

  it.each([
    [{ ...base, tournamentType: "Turbo" }, "Turbo"],
    [{ ...base, tournamentType: "  ", bountyCount: 1 }, "PKO"],
    [{ ...base, bountyBuyIn: 5, gameType: "NL Hold'em" }, "PKO"],
    [{ ...base, gameType: "NL Hold'em" }, "NL Hold'em"],
    [{ ...base, gameType: " " }, "Freezeout"],
    [base, "Freezeout"],
  ])("tournamentTypeLabel(%o) is %s", (entry, expected) => {
    expect(tournamentTypeLabel(entry)).toBe(expected);
  });

  it.each([
    [{ accountingDate: "2026-06-20", endTime: "2026-06-21T01:00:00+00:00", startTime: null, lastPlayedAt: null }, "2026-06-20"],
    [{ accountingDate: "", endTime: "2026-06-21T01:00:00+00:00", startTime: "2026-06-19T01:00:00+00:00", lastPlayedAt: null }, "2026-06-21"],
    [{ accountingDate: null, endTime: null, startTime: "", lastPlayedAt: "2026-06-18T03:00:00+00:00" }, "2026-06-18"],
    [{ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null }, ""],
  ])("accountingDateOf(%o) is %s", (entry, expected) => {
    expect(accountingDateOf(entry)).toBe(expected);
  });
});
