import { SessionCashFlowGraph } from "../../charts";
import type { SnapshotViewProps } from "../types";

export function LiveView({ snapshot }: SnapshotViewProps) {
  return (
    <section className="page-live">
      <p>{snapshot.liveTournaments.length} live tournaments</p>
      <SessionCashFlowGraph series={[]} />
    </section>
  );
}
