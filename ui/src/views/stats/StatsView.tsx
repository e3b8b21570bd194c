import { EmptyState } from "../../components/EmptyState";
import type { StatsViewProps } from "../types";

export function StatsView({ snapshot }: StatsViewProps) {
  return (
    <section className="stats-view">
      <EmptyState>{snapshot.tournaments.length} entries</EmptyState>
    </section>
  );
}
