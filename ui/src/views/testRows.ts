import type { DashboardSnapshot, SessionDay, TournamentRow } from "../backend/types";
import { deepFreeze } from "../test/deepFreeze";

// Test rows: a base entry with sensible defaults, overridden per case, plus
// a seeded generator for larger snapshots.

let counter = 0;

export function makeRow(overrides: Partial<TournamentRow> = {}): TournamentRow {
  counter += 1;
  const buyIn = overrides.buyIn ?? 11;
  const prize = overrides.prizeAmount ?? 0;
  const bounties = overrides.bountiesWon ?? 0;
  const profit = overrides.profit ?? prize + bounties - buyIn;
  const row: TournamentRow = {
    tournamentId: String(3900000000 + counter),
    entryNumber: 1,
    name: `Tournament ${counter}`,
    gameType: "NL Hold'em",
    tournamentType: null,
    status: "Finished",
    buyIn,
    fee: 0,
    bountyBuyIn: 0,
    currency: "USD",
    totalPlayers: 100,
    finishPosition: 50,
    prizeAmount: prize,
    bountiesWon: bounties,
    bountyCount: 0,
    reEntries: 0,
    profit,
    startTime: "2024-03-10T18:00:00+00:00",
    endTime: "2024-03-10T20:00:00+00:00",
    lastPlayedAt: "2024-03-10T19:59:00+00:00",
    stackChips: 0,
    stackBb: 0,
    handsCount: 10,
    sourcePath: null,
    accountingDate: "2024-03-10",
    adjusted: false,
    baseBuyIn: overrides.baseBuyIn ?? buyIn,
    basePrizeAmount: overrides.basePrizeAmount ?? prize,
    baseBountiesWon: overrides.baseBountiesWon ?? bounties,
    baseProfit: overrides.baseProfit ?? profit,
    chipHistory: [],
    ...overrides,
  };
  return row;
}

/** A small deterministic pseudo-random source (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const names = ["Sunday Million", "Bounty Builder", "Hot Turbo", "Daily Supersonic", "Big Deep", "Mini Storm"];
const buyIns = [0, 5.5, 11, 22, 55, 109, 162, 215, 530, 1050];

/** `count` entries spread over `days` accounting days ending 2024-03-31, a few live. */
export function generateRows(count: number, seed = 1, days = 60): TournamentRow[] {
  const random = seededRandom(seed);
  const rows: TournamentRow[] = [];
  const last = Date.UTC(2024, 2, 31, 12);
  for (let i = 0; i < count; i += 1) {
    const dayOffset = Math.floor(random() * days);
    const start = last - dayOffset * 86_400_000 + Math.floor(random() * 36_000_000);
    const end = start + Math.floor(random() * 10_800_000) + 600_000;
    const buyIn = buyIns[Math.floor(random() * buyIns.length)];
    const cashed = random() < 0.18;
    const prize = cashed ? Math.round(buyIn * (1 + random() * 20) * 100) / 100 : 0;
    const bounties = random() < 0.3 ? Math.round(buyIn * random() * 200) / 100 : 0;
    const live = i < 3;
    const startText = new Date(start).toISOString().replace("Z", "+00:00");
    const endText = new Date(end).toISOString().replace("Z", "+00:00");
    rows.push(
      makeRow({
        tournamentId: String(3918000000 + i),
        name: `${names[i % names.length]} ${buyIn}`,
        status: live ? "Live" : "Finished",
        buyIn,
        prizeAmount: live ? 0 : prize,
        bountiesWon: bounties,
        finishPosition: live ? null : 1 + Math.floor(random() * 900),
        startTime: startText,
        endTime: live ? null : endText,
        lastPlayedAt: endText,
        accountingDate: endText.slice(0, 10),
        stackBb: live ? 40 : 0,
        stackChips: live ? 40000 : 0,
      }),
    );
  }
  return rows;
}

/** Per-day totals of entries, computed independently of the views' helpers. */
export function sessionsOf(rows: readonly TournamentRow[]): SessionDay[] {
  const byDate = new Map<string, SessionDay>();
  for (const row of rows) {
    const date = row.accountingDate ?? "";
    if (!date) continue;
    const day = byDate.get(date);
    const buyIns = (day?.buyIns ?? 0) + row.baseBuyIn;
    const cashes = (day?.cashes ?? 0) + row.basePrizeAmount;
    const bounties = (day?.bounties ?? 0) + row.baseBountiesWon;
    const tournaments = (day?.tournaments ?? 0) + 1;
    byDate.set(date, { date, tournaments, buyIns, cashes, bounties, profit: cashes + bounties - buyIns });
  }
  return [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : 1));
}

/** A frozen dashboard snapshot over the given entries, split the way the back end splits them. */
export function makeSnapshot(rows: readonly TournamentRow[], overrides: Partial<DashboardSnapshot> = {}): DashboardSnapshot {
  return deepFreeze({
    config: {
      heroName: "Hero",
      handHistoryDir: "/hh",
      tournamentSummaryDir: "/ts",
      watcherEnabled: true,
      timezone: "UTC",
      dayBoundaryHour: 3,
      baseCurrency: "USD",
      buyInLevels: [11, 55, 162, 215, 530, 1050],
    },
    dbPath: "/tmp/chiplore.sqlite3",
    updatedAt: "2024-03-31T23:00:00+00:00",
    lifetime: { hands: 1234, allInHands: 56, evChips: 0 },
    liveTournaments: rows.filter((row) => row.status === "Live"),
    recentFinishes: rows.filter((row) => row.status === "Finished"),
    tournaments: rows,
    sessions: sessionsOf(rows),
    importEvents: [],
    ...overrides,
  });
}
