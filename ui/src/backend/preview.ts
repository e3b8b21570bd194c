import { defaultBuyInLevels } from "../format/defaults";
import type {
  AppConfig,
  ChipPoint,
  DashboardSnapshot,
  EvPoint,
  ImportEstimate,
  ImportEvent,
  ImportOptions,
  ImportProgress,
  ImportSummary,
  MaintenanceResult,
  SessionDay,
  TournamentAdjustment,
  TournamentRow,
} from "./types";

// An in-memory stand-in for the back end, so the page runs in an ordinary
// browser. It never touches a file; reloading the page starts it afresh.

const handHistoryDir = "C:\\PokerStars\\HandHistory\\SampleHero";
const summaryDir = "C:\\PokerStars\\TournSummary\\SampleHero";

const sampleChipHistory: ChipPoint[] = [
  { t: "2026-06-20T18:10:00", chips: 5000, bb: 50, handId: "1" },
  { t: "2026-06-20T18:42:00", chips: 8400, bb: 70, handId: "2" },
  { t: "2026-06-20T19:05:00", chips: 6100, bb: 31, handId: "3" },
  { t: "2026-06-20T19:34:00", chips: 15600, bb: 52, handId: "4" },
];

type SampleLine = [
  tournamentId: string,
  name: string,
  status: "Live" | "Finished",
  buyIn: number,
  profit: number,
  prizeAmount: number,
  bountiesWon: number,
  finishPosition: number | null,
  stackBb: number,
  handsCount: number,
  time: string,
];

const sampleLines: SampleLine[] = [
  ["3918201110", "Sunday Warm-Up PKO", "Live", 109, 0, 0, 0, null, 142.4, 216, "2026-06-21T18:02:00"],
  ["3918201124", "Bounty Builder $55", "Live", 55, 0, 0, 18.75, null, 63.8, 184, "2026-06-21T18:18:00"],
  ["3918200981", "Hot $22", "Finished", 22, 184.2, 156.5, 12.5, 4, 0, 92, "2026-06-20T21:21:00"],
  ["3918200702", "Mini Sunday Million", "Finished", 109, -109, 0, 0, 138, 0, 122, "2026-06-19T23:43:00"],
  ["3918200601", "Bounty Builder $162", "Finished", 162, 421.4, 388, 195.4, 11, 0, 260, "2026-06-18T22:08:00"],
  ["3918200420", "Daily Supersonic", "Finished", 55, -55, 0, 0, 77, 0, 61, "2026-06-17T01:15:00"],
];

function sampleEntry([
  tournamentId, name, status, buyIn, profit, prizeAmount, bountiesWon, finishPosition, stackBb, handsCount, time,
]: SampleLine): TournamentRow {
  const live = status === "Live";
  return {
    tournamentId,
    entryNumber: 1,
    name,
    gameType: "NL Hold'em",
    tournamentType: "PKO",
    status,
    buyIn,
    fee: Math.round(buyIn * 0.08 * 100) / 100,
    bountyBuyIn: live ? buyIn / 2 : 0,
    currency: "USD",
    totalPlayers: 1834,
    finishPosition,
    prizeAmount,
    bountiesWon,
    bountyCount: bountiesWon > 0 ? 3 : 0,
    reEntries: 0,
    profit,
    startTime: time,
    endTime: live ? null : time,
    lastPlayedAt: time,
    stackChips: stackBb * 1200,
    stackBb,
    handsCount,
    sourcePath: "browser-preview",
    accountingDate: time.slice(0, 10),
    adjusted: false,
    baseBuyIn: buyIn,
    basePrizeAmount: prizeAmount,
    baseBountiesWon: bountiesWon,
    baseProfit: profit,
    chipHistory: sampleChipHistory.map((point) => ({ ...point })),
  };
}

const sampleSessions: SessionDay[] = [
  { date: "2026-06-21", tournaments: 2, buyIns: 164, cashes: 0, bounties: 18.75, profit: -145.25 },
  { date: "2026-06-20", tournaments: 1, buyIns: 22, cashes: 156.5, bounties: 12.5, profit: 184.2 },
  { date: "2026-06-19", tournaments: 1, buyIns: 109, cashes: 0, bounties: 0, profit: -109 },
  { date: "2026-06-18", tournaments: 1, buyIns: 162, cashes: 388, bounties: 195.4, profit: 421.4 },
  { date: "2026-06-17", tournaments: 1, buyIns: 55, cashes: 0, bounties: 0, profit: -55 },
  { date: "2026-06-16", tournaments: 2, buyIns: 44, cashes: 44, bounties: 0, profit: 0 },
];

const sampleEstimate: ImportEstimate = {
  filesSeen: 1432,
  eligibleFiles: 388,
  handHistoryFiles: 321,
  tournamentSummaryFiles: 67,
  skippedByDate: 1044,
  totalBytes: 188_400_000,
  estimatedSeconds: 98,
  warnings: [],
};

const sampleEvents: ImportEvent[] = [
  {
    id: 3,
    at: "2026-06-21T20:25:00",
    kind: "tournament_summary",
    path: `${summaryDir}\\TS20260621 T3918200981 No Limit Hold'em $20 + $2.txt`,
    status: "ok",
    message: "imported tournament summary",
  },
  {
    id: 2,
    at: "2026-06-21T20:22:00",
    kind: "hand_history",
    path: `${handHistoryDir}\\HH20260621 T3918201110 No Limit Hold'em $100 + $9.txt`,
    status: "ok",
    message: "imported 48 hands",
  },
  {
    id: 1,
    at: "2026-06-21T20:18:00",
    kind: "hand_history",
    path: `${handHistoryDir}\\HH20260620 T3918200981 No Limit Hold'em $20 + $2.txt`,
    status: "ok",
    message: "imported 112 hands",
  },
];

const zeroSummary = (): ImportSummary => ({
  filesSeen: 0,
  filesImported: 0,
  handsImported: 0,
  summariesImported: 0,
  errors: [],
});

function initialConfig(): AppConfig {
  return {
    heroName: "SampleHero",
    handHistoryDir,
    tournamentSummaryDir: summaryDir,
    watcherEnabled: true,
    timezone: "America/New_York",
    dayBoundaryHour: 3,
    baseCurrency: "USD",
    buyInLevels: [...defaultBuyInLevels],
  };
}

// An import that has not run: the back end's progress at start.
export function idleProgress(): ImportProgress {
  return {
    running: false,
    cancelled: false,
    startedAt: null,
    finishedAt: null,
    filesTotal: 0,
    filesProcessed: 0,
    currentPath: null,
    summary: zeroSummary(),
    estimate: null,
  };
}

const sameEntry = (row: TournamentRow, tournamentId: string, entryNumber: number) =>
  row.tournamentId === tournamentId && row.entryNumber === entryNumber;

export function createPreviewBackend() {
  let config = initialConfig();
  let entries = sampleLines.map(sampleEntry);
  let progress = idleProgress();

  return {
    getDashboard(): DashboardSnapshot {
      return {
        config: { ...config, buyInLevels: [...config.buyInLevels] },
        dbPath: "browser-preview.sqlite3",
        updatedAt: "2026-06-21T20:30:00",
        lifetime: {
          hands: entries.reduce((sum, row) => sum + row.handsCount, 0),
          allInHands: 19,
          evChips: 0,
        },
        liveTournaments: entries.filter((row) => row.status === "Live"),
        recentFinishes: entries.filter((row) => row.status === "Finished"),
        tournaments: [...entries],
        sessions: sampleSessions.map((day) => ({ ...day })),
        importEvents: sampleEvents.map((event) => ({ ...event })),
      };
    },
    saveConfig(next: AppConfig): AppConfig {
      config = next;
      return next;
    },
    recomputeAccounting: (): number => 0,
    getChipHistory(tournamentId: string, limit: number): ChipPoint[] {
      const row = entries.find((entry) => entry.tournamentId === tournamentId);
      if (!row) return [];
      return row.chipHistory.slice(Math.max(0, row.chipHistory.length - limit));
    },
    getEvTimeline: (_limit: number): EvPoint[] => [],
    clearData(): null {
      progress = { ...progress, summary: zeroSummary() };
      return null;
    },
    createDatabaseBackup: (): MaintenanceResult => ({
      message: "Database backup created",
      path: "browser-preview/backups/morvane-kestrel-manual.sqlite3",
    }),
    exportDatabase: (targetPath: string): MaintenanceResult => ({
      message: "Database export created",
      path: targetPath,
    }),
    restoreDatabase: (sourcePath: string): MaintenanceResult => ({
      message: "Database restored",
      path: `${sourcePath}.pre-restore-backup.sqlite3`,
    }),
    logClientError: (_level: string, _source: string, _message: string, _details?: string | null): null => null,
    getDiagnosticsBundle(clientContext: string | null | undefined, redacted: boolean): string {
      return [
        "Chiplore Diagnostics",
        "=".repeat(20),
        `Generated: ${new Date().toISOString()}`,
        "App: browser preview",
        `Redaction: ${redacted ? "enabled" : "disabled"}`,
        "Platform: browser",
        `Database: ${redacted ? "[redacted browser preview path]" : "browser-preview.sqlite3"}`,
        `Client Context: ${clientContext || "<none>"}`,
        `Tournaments: ${entries.length}`,
      ].join("\n");
    },
    adjustTournament(a: TournamentAdjustment): null {
      entries = entries.map((row) =>
        sameEntry(row, a.tournamentId, a.entryNumber)
          ? {
              ...row,
              name: a.name,
              gameType: a.gameType,
              tournamentType: a.tournamentType,
              status: a.status,
              buyIn: a.buyIn,
              fee: a.fee,
              bountyBuyIn: a.bountyBuyIn,
              currency: a.currency,
              totalPlayers: a.totalPlayers,
              finishPosition: a.finishPosition,
              prizeAmount: a.prizeAmount,
              bountiesWon: a.bountiesWon,
              bountyCount: a.bountyCount,
              startTime: a.startTime,
              endTime: a.endTime,
              adjusted: true,
              profit: a.prizeAmount + a.bountiesWon - a.buyIn,
              lastPlayedAt: a.endTime ?? row.lastPlayedAt,
            }
          : row,
      );
      return null;
    },
    deleteTournament(tournamentId: string, entryNumber: number): null {
      entries = entries.filter((row) => !sameEntry(row, tournamentId, entryNumber));
      return null;
    },
    resetTournamentFromImport(tournamentId: string, entryNumber: number): null {
      entries = entries.map((row) => (sameEntry(row, tournamentId, entryNumber) ? { ...row, adjusted: false } : row));
      return null;
    },
    estimateImport: (_config: AppConfig, _options: ImportOptions): ImportEstimate => ({ ...sampleEstimate }),
    startImport(_options: ImportOptions): ImportEstimate {
      progress = {
        running: true,
        cancelled: false,
        startedAt: new Date().toISOString(),
        finishedAt: null,
        filesTotal: sampleEstimate.eligibleFiles,
        filesProcessed: 42,
        currentPath: `${handHistoryDir}\\HH_20260621.txt`,
        summary: { filesSeen: 42, filesImported: 42, handsImported: 512, summariesImported: 8, errors: [] },
        estimate: { ...sampleEstimate },
      };
      return { ...sampleEstimate };
    },
    cancelImport(): boolean {
      progress = { ...progress, running: false, cancelled: true, finishedAt: new Date().toISOString(), currentPath: null };
      return false;
    },
    getImportProgress: (): ImportProgress => ({ ...progress }),
  };
}

export type PreviewBackend = ReturnType<typeof createPreviewBackend>;

// Made on first use, so the desktop window never makes it. Its sample entries
// have the very keys, in the very order, of the entries the host sends, so the
// script engine gives both one object layout. Made at start, the samples'
// values would have the engine rework that layout once the views read the
// host's first entries, and the next read of every other entry would move it
// to the new layout: a tenth of a second at 50,000 entries, paid by whichever
// view reads them all first.
let made: PreviewBackend | undefined;

export function previewBackend(): PreviewBackend {
  made ??= createPreviewBackend();
  return made;
}
