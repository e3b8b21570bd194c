import { useState } from "react";
import { SessionCalendar } from "../../charts";
import type { SnapshotViewProps } from "../types";

export function ArchiveView({ snapshot }: SnapshotViewProps) {
  const [selectedDate, setSelectedDate] = useState<string | null>(null);
  return (
    <section className="archive-view">
      <SessionCalendar sessions={snapshot.sessions} selectedDate={selectedDate} onSelectDate={setSelectedDate} />
    </section>
  );
}
