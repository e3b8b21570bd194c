// A tournament row for tests: a finished, complete entry unless told otherwise.
import type { TournamentRow } from "../../backend/types";

export function makeRow(overrides: Partial<TournamentRow> = {}): TournamentRow {
  return {
    tournamentId: "1000",
    entryNumber: 1,
    name: "Sunday Test",
    gameType: "NL Hold'em",
    tournamentType: "PKO",
    status: "Finished",
    buyIn: 11,
    fee: 1,
    bountyBuyIn: 5,
    currency: "USD",
    totalPlayers: 100,
    finishPosition: 10,
    prizeAmount: 20,
    bountiesWon: 2.5,
    bountyCount: 1,
    reEntries: 0,
    profit: 11.5,
    startTime: "2026-06-20T18:00:00Z",
    endTime: "2026-06-20T21:00:00Z",
    lastPlayedAt: "2026-06-20T20:59:00Z",
    stackChips: 0,
    stackBb: 0,
    handsCount: 120,
    sourcePath: "/hh/file.txt",
    accountingDate: "2026-06-20",
    adjusted: false,
    baseBuyIn: 11,
    basePrizeAmount: 20,
    baseBountiesWon: 2.5,
    baseProfit: 11.5,
    chipHistory: [],
    ...overrides,
  };
}
