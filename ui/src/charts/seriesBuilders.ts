// Series builders live in the application script: views call them before the
// chart script is loaded, and the chart script receives their results.
import { formatZoneTimeLabel, labelDateFor } from "../format";
import type { CalendarRow, CashFlowEntry, EvPoint, EvRow, LineSeries, SessionDay } from "./types";

export function seriesLabels(series: readonly LineSeries[]): string[] {
  const seen = new Set<string>();
  const labels: string[] = [];
  for (const s of series) {
    for (const point of s.points) {
      if (!seen.has(point.label)) {
        seen.add(point.label);
        labels.push(point.label);
      }
    }
  }
  return labels;
}

export function evSeriesRows(points: readonly EvPoint[]): EvRow[] {
  let actual = 0;
  let ev = 0;
  return points.map((point) => {
    actual += point.actualBb;
    ev += point.evBb ?? point.actualBb;
    return [point.playedAt, actual, ev, point.handId, point.tournamentId, point.wasAllIn ? 1 : 0];
  });
}

export function sessionCalendarRows(days: readonly SessionDay[]): CalendarRow[] {
  return days.map((day) => [day.date, day.profit, day.tournaments, day.buyIns, day.cashes, day.bounties]);
}

function instantOf(text: string | null | undefined): number | null {
  if (!text) return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

type CashEventKind = "buyin" | "cash" | "bounty";

export function cashFlowSeries(entries: readonly CashFlowEntry[]): LineSeries[] {
  const events: { at: number; kind: CashEventKind; amount: number }[] = [];
  for (const entry of entries) {
    const start = instantOf(entry.startTime) ?? instantOf(entry.lastPlayedAt);
    const end = instantOf(entry.endTime) ?? instantOf(entry.lastPlayedAt);
    if (start !== null && entry.baseBuyIn > 0) events.push({ at: start, kind: "buyin", amount: entry.baseBuyIn });
    if (end !== null && entry.basePrizeAmount > 0) events.push({ at: end, kind: "cash", amount: entry.basePrizeAmount });
    if (end !== null && entry.baseBountiesWon > 0) events.push({ at: end, kind: "bounty", amount: entry.baseBountiesWon });
  }
  if (events.length === 0) return [];
  // The sort is stable, so equal instants keep entry order and buy-in, cash, bounty within an entry.
  events.sort((a, b) => a.at - b.at);

  const net: LineSeries = { label: "Net", color: "var(--c-ink)", points: [] };
  const buyins: LineSeries = { label: "Buyins", color: "var(--c-loss)", points: [] };
  const cash: LineSeries = { label: "Cash", color: "var(--c-profit)", points: [] };
  const bounty: LineSeries = { label: "Bounty", color: "var(--c-bounty)", points: [] };
  const totals = { buyin: 0, cash: 0, bounty: 0 };
  // Events of more than one day are labelled with their day too: clock times
  // alone would read out of order, and the same minute of two days would share
  // one category.
  const date = labelDateFor(events[0].at, events[events.length - 1].at);
  for (const event of events) {
    totals[event.kind] += event.amount;
    const label = formatZoneTimeLabel(event.at, date, "minute");
    net.points.push({ label, value: totals.cash + totals.bounty - totals.buyin });
    buyins.points.push({ label, value: totals.buyin });
    cash.points.push({ label, value: totals.cash });
    bounty.points.push({ label, value: totals.bounty });
  }
  return [net, buyins, cash, bounty];
}
