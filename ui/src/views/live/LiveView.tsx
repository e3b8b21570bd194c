import { useEffect, useMemo, useState } from "react";
import { backendClient } from "../../backend/client";
import type { DashboardSnapshot, EvPoint, TournamentRow } from "../../backend/types";
import { cashFlowSeries, SessionCashFlowGraph, SessionEvGraph } from "../../charts";
import { CardHeader, SortRow, toggleSort, type SortOption, type SortState } from "../../components";
import { ChartCard } from "../../components/ChartCard";
import { EventStream } from "../../components/EventStream";
import { perList } from "../../components/perList";
import { formatMoney, formatNumber, formatSignedMoney, getBaseCurrency, getDisplayZone } from "../../format";
import { ExpandedGraph, type ExpandedGraphKind } from "./ExpandedGraph";
import {
  cardEvPoints,
  finishEvents,
  recentFinishLimit,
  sessionRows,
  sessionTotals,
  sortLiveRows,
  sortRecentRows,
  type LiveSortKey,
  type RecentSortKey,
  type SortDirection,
} from "./liveModel";
import { MiniStat } from "./MiniStat";
import { SectionBadge } from "./SectionBadge";
import { TournamentList } from "./TournamentList";
import type { SnapshotViewProps } from "../types";

const liveSortOptions: ReadonlyArray<SortOption<LiveSortKey>> = [
  { key: "buyin", label: "Buy-in" },
  { key: "time", label: "Time" },
];

const recentSortOptions: ReadonlyArray<SortOption<RecentSortKey>> = [
  { key: "time", label: "Time" },
  { key: "buyin", label: "Buy-in" },
  { key: "profit", label: "Profit" },
];

// Kept with the snapshot: the view is built anew on every tab switch, and
// its session figures, sorted lists and cash-flow series (labelled with
// times of the display zone) stay what they were until a new snapshot comes.
const sessionOf = perList(
  (snapshot: DashboardSnapshot, _zone: string) => {
    const rows = sessionRows(snapshot.liveTournaments, snapshot.recentFinishes);
    return {
      rows,
      totals: sessionTotals(rows),
      cashFlow: cashFlowSeries(rows),
      events: finishEvents(snapshot.recentFinishes, snapshot.updatedAt),
    };
  },
  (zone) => zone,
);
const sortedLiveOf = perList(sortLiveRows, (key: LiveSortKey, direction: SortDirection) => `${key}|${direction}`);
const shownRecentOf = perList(
  (rows: readonly TournamentRow[], key: RecentSortKey, direction: SortDirection) =>
    sortRecentRows(rows, key, direction).slice(0, recentFinishLimit),
  (key, direction) => `${key}|${direction}`,
);

export function LiveView({ snapshot }: SnapshotViewProps) {
  const [liveSort, setLiveSort] = useState<SortState<LiveSortKey>>({ key: "buyin", direction: "desc" });
  const [recentSort, setRecentSort] = useState<SortState<RecentSortKey>>({ key: "time", direction: "desc" });
  const [expanded, setExpanded] = useState<ExpandedGraphKind | null>(null);
  const [evPoints, setEvPoints] = useState<EvPoint[]>([]);

  // Reloaded with every dashboard; an answer overtaken by a newer request or
  // by leaving the view is dropped.
  useEffect(() => {
    let wanted = true;
    backendClient.getEvTimeline(10000).then(
      (points) => {
        // Anything but a list counts as no points.
        if (wanted) setEvPoints(Array.isArray(points) ? points : []);
      },
      () => {
        if (wanted) setEvPoints([]);
      },
    );
    return () => {
      wanted = false;
    };
  }, [snapshot.updatedAt]);

  const { liveTournaments, recentFinishes } = snapshot;
  const { rows, totals, cashFlow, events } = sessionOf(snapshot, getDisplayZone() ?? "");
  const cardPoints = useMemo(() => cardEvPoints(evPoints, rows), [evPoints, rows]);
  const sortedLive = sortedLiveOf(liveTournaments, liveSort.key, liveSort.direction);
  const shownRecent = shownRecentOf(recentFinishes, recentSort.key, recentSort.direction);
  const base = getBaseCurrency();

  return (
    <div className="page-live">
      <section className="hero-strip">
        <div className="hero-stats-content">
          <div>
            <div className="text-muted overline">Session Net</div>
            <div className={totals.net >= 0 ? "hero-metric-lg text-profit" : "hero-metric-lg text-loss"}>
              {formatSignedMoney(totals.net, base)}
            </div>
          </div>
          <div className="hero-strip-divider" />
          <div className="hero-mini-grid">
            <MiniStat label="Buyins" value={formatMoney(totals.buyIns, base)} />
            <MiniStat label="Cashes" value={formatMoney(totals.cashes, base)} tone="profit" />
            <MiniStat label="Bounties" value={formatMoney(totals.bounties, base)} tone="bounty" />
          </div>
        </div>
        <span className="badge">
          {formatNumber(liveTournaments.length)} Active // {formatNumber(recentFinishes.length)} Finished
        </span>
      </section>
      <div className="live-grid">
        <div className="stack-sm">
          <SectionBadge label="Live Tables" live />
          <SortRow
            activeKey={liveSort.key}
            direction={liveSort.direction}
            options={liveSortOptions}
            onSelect={(key) => setLiveSort((current) => toggleSort(key, current))}
          />
          <TournamentList tournaments={sortedLive} emptyText="No active tournaments" />
        </div>
        <div className="stack-sm">
          <SectionBadge label="Performance Flow" />
          <ChartCard title="Cash Flow" dot="profit" onExpand={() => setExpanded("cash")}>
            <SessionCashFlowGraph series={cashFlow} />
          </ChartCard>
          <ChartCard title="EV vs Real (BB)" dot="bounty" onExpand={() => setExpanded("ev")}>
            <SessionEvGraph points={cardPoints} />
          </ChartCard>
        </div>
        <div className="stack-sm">
          <SectionBadge label="Session Log" />
          <div className="retro-card event-stream-card">
            <CardHeader title="Event Stream" />
            <EventStream events={events} />
          </div>
          <div className="recent-finish-header">
            <span>Recent Finishes</span>
            <SortRow
              activeKey={recentSort.key}
              direction={recentSort.direction}
              options={recentSortOptions}
              onSelect={(key) => setRecentSort((current) => toggleSort(key, current))}
            />
          </div>
          <TournamentList tournaments={shownRecent} emptyText="No recent finishes" compact />
        </div>
      </div>
      {expanded ? <ExpandedGraph kind={expanded} cashFlow={cashFlow} evPoints={evPoints} onClose={() => setExpanded(null)} /> : null}
    </div>
  );
}
