// The records' JSON forms exactly as the back end writes them (camelCase
// keys; optional values arrive as null, never as a missing key).

export interface AppConfig {
  readonly heroName: string;
  readonly handHistoryDir: string | null;
  readonly tournamentSummaryDir: string | null;
  readonly watcherEnabled: boolean;
  readonly timezone: string;
  readonly dayBoundaryHour: number;
  readonly baseCurrency: string;
  readonly buyInLevels: readonly number[];
}

export type ImportRange = "all" | "30d" | "90d" | "1y" | "custom";

export interface ImportOptions {
  readonly range: ImportRange | string;
  readonly days: number | null;
  readonly startDate: string | null;
  readonly endDate: string | null;
}

export interface ImportEstimate {
  readonly filesSeen: number;
  readonly eligibleFiles: number;
  readonly handHistoryFiles: number;
  readonly tournamentSummaryFiles: number;
  readonly skippedByDate: number;
  readonly totalBytes: number;
  readonly estimatedSeconds: number;
  readonly warnings: readonly string[];
}

export interface ImportSummary {
  readonly filesSeen: number;
  readonly filesImported: number;
  readonly handsImported: number;
  readonly summariesImported: number;
  readonly errors: readonly string[];
}

export interface ImportProgress {
  readonly running: boolean;
  readonly cancelled: boolean;
  readonly startedAt: string | null;
  readonly finishedAt: string | null;
  readonly filesTotal: number;
  readonly filesProcessed: number;
  readonly currentPath: string | null;
  readonly summary: ImportSummary;
  readonly estimate: ImportEstimate | null;
}

export interface ImportEvent {
  readonly id: number;
  readonly at: string;
  readonly kind: string;
  readonly path: string;
  readonly status: string;
  readonly message: string;
}

export interface ChipPoint {
  readonly t: string;
  readonly chips: number;
  readonly bb: number;
  readonly handId: string;
}

export interface EvPoint {
  readonly playedAt: string;
  readonly handId: string;
  readonly tournamentId: string;
  readonly actualBb: number;
  readonly evBb: number | null;
  readonly actualChips: number;
  readonly evChips: number | null;
  readonly wasAllIn: boolean;
}

export type TournamentStatus = "Live" | "Finished";

// What an entry as the page receives it and the correction the page sends
// of it share: its key, its name and kinds, its money and its result.
export interface TournamentEntryFields {
  readonly tournamentId: string;
  readonly entryNumber: number;
  readonly name: string;
  readonly gameType: string | null;
  readonly tournamentType: string | null;
  readonly status: TournamentStatus | string;
  readonly buyIn: number;
  readonly fee: number;
  readonly bountyBuyIn: number;
  readonly currency: string;
  readonly totalPlayers: number | null;
  readonly finishPosition: number | null;
  readonly prizeAmount: number;
  readonly bountiesWon: number;
  readonly bountyCount: number;
}

export interface TournamentRow extends TournamentEntryFields {
  readonly reEntries: number;
  readonly profit: number;
  readonly startTime: string | null;
  readonly endTime: string | null;
  readonly lastPlayedAt: string | null;
  readonly stackChips: number;
  readonly stackBb: number;
  readonly handsCount: number;
  readonly sourcePath: string | null;
  readonly accountingDate: string | null;
  readonly adjusted: boolean;
  readonly baseBuyIn: number;
  readonly basePrizeAmount: number;
  readonly baseBountiesWon: number;
  readonly baseProfit: number;
  readonly chipHistory: readonly ChipPoint[];
}

export interface SessionDay {
  readonly date: string;
  readonly tournaments: number;
  readonly buyIns: number;
  readonly cashes: number;
  readonly bounties: number;
  readonly profit: number;
}

export interface LifetimeStats {
  readonly hands: number;
  readonly allInHands: number;
  readonly evChips: number;
}

export interface DashboardSnapshot {
  readonly config: AppConfig;
  readonly dbPath: string;
  readonly updatedAt: string;
  readonly lifetime: LifetimeStats;
  readonly liveTournaments: readonly TournamentRow[];
  readonly recentFinishes: readonly TournamentRow[];
  readonly tournaments: readonly TournamentRow[];
  readonly sessions: readonly SessionDay[];
  readonly importEvents: readonly ImportEvent[];
}

export interface TournamentAdjustment extends TournamentEntryFields {
  readonly startTime: string | null;
  readonly endTime: string | null;
}

export interface MaintenanceResult {
  readonly message: string;
  readonly path: string | null;
}
