import { EmptyState } from "../../components/EmptyState";
import type { ImportViewProps } from "../types";

export function ImportView({ snapshot }: ImportViewProps) {
  return (
    <section className="import-view">
      <EmptyState>{snapshot.importEvents.length} import events</EmptyState>
    </section>
  );
}
