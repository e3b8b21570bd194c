// The records' JSON forms exactly as the back end writes them (camelCase
// keys; optional values arrive as null, never as a missing key).

export interface AppConfig {
  heroName: string;
  handHistoryDir: string | null;
  tournamentSummaryDir: string | null;
  watcherEnabled: boolean;
  timezone: string;
  dayBoundaryHour: number;
  baseCurrency: string;
  buyInLevels: number[];
}

export type ImportRange = "all" | "30d" | "90d" | "1y" | "custom";

export interface ImportOptions {
  range: ImportRange | string;
  days: number | null;
  startDate: string | null;
  endDate: string | null;
}

export interface ImportEstimate {
  filesSeen: number;
  eligibleFiles: number;
  handHistoryFiles: number;
  tournamentSummaryFiles: number;
  skippedByDate: number;
  totalBytes: number;
  estimatedSeconds: number;
  warnings: string[];
}

export interface ImportSummary {
  filesSeen: number;
  filesImported: number;
  handsImported: number;
  summariesImported: number;
  errors: string[];
}

export interface ImportProgress {
  running: boolean;
  cancelled: boolean;
  startedAt: string | null;
  finishedAt: string | null;
  filesTotal: number;
  filesProcessed: number;
  currentPath: string | null;
  summary: ImportSummary;
  estimate: ImportEstimate | null;
}

export interface ImportEvent {
  id: number;
  at: string;
  kind: string;
  path: string;
  status: string;
  message: string;
}

export interface AppLogEntry {
  id: number;
  at: string;
  level: string;
  source: string;
  message: string;
  details: string | null;
}

export interface ChipPoint {
  t: string;
  chips: number;
  bb: number;
  handId: string;
}

export interface EvPoint {
  playedAt: string;
  handId: string;
  tournamentId: string;
  actualBb: number;
  evBb: number | null;
  actualChips: number;
  evChips: number | null;
  wasAllIn: boolean;
}

export interface HandRow {
  handId: string;
  tournamentId: string;
  tableId: string | null;
  playedAt: string | null;
  heroName: string | null;
  initialStack: number;
  endingStack: number;
  netChips: number;
  netEvChips: number | null;
  stackBb: number;
  bountyWon: number;
  wasAllIn: boolean;
  winners: string;
  sourcePath: string | null;
}

export type TournamentStatus = "Live" | "Finished";

export interface TournamentRow {
  tournamentId: string;
  entryNumber: number;
  name: string;
  gameType: string | null;
  tournamentType: string | null;
  status: TournamentStatus | string;
  buyIn: number;
  fee: number;
  bountyBuyIn: number;
  currency: string;
  totalPlayers: number | null;
  finishPosition: number | null;
  prizeAmount: number;
  bountiesWon: number;
  bountyCount: number;
  reEntries: number;
  profit: number;
  startTime: string | null;
  endTime: string | null;
  lastPlayedAt: string | null;
  stackChips: number;
  stackBb: number;
  handsCount: number;
  sourcePath: string | null;
  accountingDate: string | null;
  adjusted: boolean;
  baseBuyIn: number;
  basePrizeAmount: number;
  baseBountiesWon: number;
  baseProfit: number;
  chipHistory: ChipPoint[];
}

export interface SessionDay {
  date: string;
  tournaments: number;
  buyIns: number;
  cashes: number;
  bounties: number;
  profit: number;
}

export interface LifetimeStats {
  hands: number;
  allInHands: number;
  evChips: number;
}

export interface DashboardSnapshot {
  config: AppConfig;
  dbPath: string;
  updatedAt: string;
  lifetime: LifetimeStats;
  liveTournaments: TournamentRow[];
  recentFinishes: TournamentRow[];
  tournaments: TournamentRow[];
  sessions: SessionDay[];
  importEvents: ImportEvent[];
}

export interface TournamentAdjustment {
  tournamentId: string;
  entryNumber: number;
  name: string;
  gameType: string | null;
  tournamentType: string | null;
  status: string;
  buyIn: number;
  fee: number;
  bountyBuyIn: number;
  currency: string;
  totalPlayers: number | null;
  finishPosition: number | null;
  prizeAmount: number;
  bountiesWon: number;
  bountyCount: number;
  startTime: string | null;
  endTime: string | null;
}

export interface MaintenanceResult {
  message: string;
  path: string | null;
}

export type LogLevel = "error" | "warn" | "info" | string;
