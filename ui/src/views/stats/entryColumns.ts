import type { TournamentRow } from "../../backend/types";
import { perList } from "../../components/perList";
import { timeKey } from "../../components/timeKey";
import { accountingDateOf } from "../../format";
import { entryTimeText } from "./entryDates";

export type ColumnEntry = Pick<TournamentRow, "accountingDate" | "endTime" | "startTime" | "lastPlayedAt" | "baseBuyIn" | "baseProfit" | "status">;

/**
 * What the Stats tabs read of every entry, taken in one pass over a list:
 * each entry's base profit and base buy-in, whether it is live (1) or not
 * (0), whether it has an accounting date (1) or takes its day from a time
 * text (0), its time (`timeKey` of `entryTimeText`), and its day
 * (`accountingDateOf`) as a place in `days`, the distinct days in the order
 * first met.
 */
export interface EntryColumns {
  profits: Float64Array;
  buyIns: Float64Array;
  live: Uint8Array;
  dated: Uint8Array;
  times: Float64Array;
  dayAt: Uint32Array;
  days: string[];
}

// The Stats view counts the list's days on every tab, so the first tab
// shown takes this pass, and every tab after it reads the columns instead
// of going over the entries again.
export const entryColumns = perList((entries: readonly ColumnEntry[]): EntryColumns => {
  const count = entries.length;
  const profits = new Float64Array(count);
  const buyIns = new Float64Array(count);
  const live = new Uint8Array(count);
  const dated = new Uint8Array(count);
  const times = new Float64Array(count);
  const dayAt = new Uint32Array(count);
  const days: string[] = [];
  const places = new Map<string, number>();
  for (let i = 0; i < count; i += 1) {
    const entry = entries[i];
    profits[i] = entry.baseProfit;
    buyIns[i] = entry.baseBuyIn;
    live[i] = entry.status === "Live" ? 1 : 0;
    dated[i] = entry.accountingDate ? 1 : 0;
    times[i] = timeKey(entryTimeText(entry));
    const day = accountingDateOf(entry);
    let place = places.get(day);
    if (place === undefined) {
      place = days.length;
      days.push(day);
      places.set(day, place);
    }
    dayAt[i] = place;
  }
  return { profits, buyIns, live, dated, times, dayAt, days };
});
