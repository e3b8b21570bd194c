import { EmptyState } from "../../components/EmptyState";
import type { SnapshotViewProps } from "../types";

export function ArchiveView({ snapshot }: SnapshotViewProps) {
  return (
    <section className="page-archive stack-sm">
      <EmptyState>{snapshot.sessions.length} session days</EmptyState>
    </section>
  );
}
