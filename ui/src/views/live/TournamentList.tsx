import { memo } from "react";
import type { TournamentRow } from "../../backend/types";
import { EmptyState } from "../../components";
import { TournamentCard } from "./TournamentCard";

export interface TournamentListProps {
  tournaments: readonly TournamentRow[];
  emptyText: string;
  compact?: boolean;
}

// The list keeps its cards while the view around it takes in other data (the
// EV timeline arrives after the first draw); it changes with its rows only.
export const TournamentList = memo(function TournamentList({
  tournaments,
  emptyText,
  compact = false,
}: TournamentListProps) {
  if (tournaments.length === 0) return <EmptyState>{emptyText}</EmptyState>;
  return (
    <div className="stack-xs">
      {tournaments.map((tournament) => (
        <TournamentCard key={`${tournament.tournamentId}|${tournament.entryNumber}`} tournament={tournament} compact={compact} />
      ))}
    </div>
  );
});
