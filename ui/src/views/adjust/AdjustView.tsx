import { EmptyState } from "../../components/EmptyState";
import type { AdjustViewProps } from "../types";

export function AdjustView({ snapshot }: AdjustViewProps) {
  return (
    <section className="adjust-view">
      <EmptyState>{snapshot.tournaments.length} entries to review</EmptyState>
    </section>
  );
}
