import type { ImportEvent } from "../backend/types";
import { formatDateTime } from "../format";
import { EmptyState } from "./EmptyState";

export type StreamEvent = Pick<ImportEvent, "id" | "at" | "kind" | "status" | "message">;

export interface EventStreamProps {
  events: readonly StreamEvent[];
}

// Two records can share id and time (two entries of one tournament ending
// together); a repeat gets a counter so React keeps every row.
function rowKeys(events: readonly StreamEvent[]): string[] {
  const seen = new Map<string, number>();
  return events.map((event) => {
    const base = `${event.id}|${event.at}`;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    return count === 0 ? base : `${base}|${count}`;
  });
}

/** Event rows in the order given; the caller limits and sorts. */
export function EventStream({ events }: EventStreamProps) {
  if (events.length === 0) return <EmptyState compact>No events yet.</EmptyState>;
  const keys = rowKeys(events);
  return (
    <div className="event-stream-content">
      {events.map((event, index) => (
        <div key={keys[index]} className="event-row">
          <span className={event.status === "ok" ? "event-dot ok" : "event-dot bad"} />
          <div>
            <div className="event-message">{event.message}</div>
            <div className="event-meta">
              {event.kind} // {formatDateTime(event.at)}
            </div>
          </div>
        </div>
      ))}
    </div>
  );
}
