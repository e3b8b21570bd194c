// Configuration and import records for tests.
import { idleProgress } from "../../backend/preview";
import type { AppConfig, ImportEstimate, ImportProgress } from "../../backend/types";

export function makeConfig(overrides: Partial<AppConfig> = {}): AppConfig {
  return {
    heroName: "Hero",
    handHistoryDir: "/poker/hh",
    tournamentSummaryDir: "/poker/ts",
    watcherEnabled: true,
    timezone: "Europe/Berlin",
    dayBoundaryHour: 3,
    baseCurrency: "USD",
    buyInLevels: [11, 55, 162, 215, 530, 1050],
    ...overrides,
  };
}

export function makeEstimate(overrides: Partial<ImportEstimate> = {}): ImportEstimate {
  return {
    filesSeen: 10,
    eligibleFiles: 8,
    handHistoryFiles: 6,
    tournamentSummaryFiles: 2,
    skippedByDate: 0,
    totalBytes: 1000,
    estimatedSeconds: 61,
    warnings: [],
    ...overrides,
  };
}

export function makeProgress(overrides: Partial<ImportProgress> = {}): ImportProgress {
  return { ...idleProgress(), ...overrides };
}
