import type { TournamentRow } from "../backend/types";

const blank = (text: string | null | undefined) => !text || text.trim() === "";

export function entryLabel(entry: Pick<TournamentRow, "name" | "entryNumber">): string {
  return entry.entryNumber > 1 ? `${entry.name} [${entry.entryNumber}]` : entry.name;
}

export function tournamentTypeLabel(
  entry: Pick<TournamentRow, "tournamentType" | "gameType" | "bountyBuyIn" | "bountiesWon" | "bountyCount">,
): string {
  if (!blank(entry.tournamentType)) return entry.tournamentType as string;
  if (entry.bountyBuyIn > 0 || entry.bountiesWon > 0 || entry.bountyCount > 0) return "PKO";
  if (!blank(entry.gameType)) return entry.gameType as string;
  return "Freezeout";
}

export function accountingDateOf(
  entry: Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt">,
): string {
  if (entry.accountingDate) return entry.accountingDate.slice(0, 10);
  const time = [entry.endTime, entry.startTime, entry.lastPlayedAt].find((text) => !!text);
  return time ? time.slice(0, 10) : "";
}
