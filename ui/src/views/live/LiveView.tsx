import { EmptyState } from "../../components/EmptyState";
import type { SnapshotViewProps } from "../types";

export function LiveView({ snapshot }: SnapshotViewProps) {
  return (
    <section className="live-view">
      <EmptyState>{snapshot.liveTournaments.length} live tournaments</EmptyState>
    </section>
  );
}
