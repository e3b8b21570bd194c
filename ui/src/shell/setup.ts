import type { AppConfig } from "../backend/types";

export interface SetupState {
  incomplete: boolean;
  nothingSet: boolean;
}

export function setupState(config: AppConfig): SetupState {
  const noName = config.heroName.trim() === "";
  const noHands = !config.handHistoryDir;
  const noSummaries = !config.tournamentSummaryDir;
  return { incomplete: noName || noHands || noSummaries, nothingSet: noName && noHands && noSummaries };
}
