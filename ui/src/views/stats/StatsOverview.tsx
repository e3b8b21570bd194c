import { useMemo } from "react";
import type { TournamentRow } from "../../backend/types";
import { BarChart, MultiLineChart } from "../../charts";
import { CardHeader, EmptyState, KpiTile } from "../../components";
import { perList } from "../../components/perList";
import { ResultsTable } from "../../components/ResultsTable";
import { formatBaseMoney, formatMoney, formatNumber, formatPercent, getBaseCurrency } from "../../format";
import { describeBuyInPreset, formatBuyInUnits, type BuyInPreset } from "./buyInPresets";
import { BuyInLevelsEditor } from "./BuyInLevelsEditor";
import {
  bucketSeries,
  cumulativeDayPoints,
  dailyBountyPoints,
  dailyResultPoints,
  fillMissingDays,
  type DayAggregate,
  type DayKpis,
  type LineSeries,
} from "./dayAggregates";

export type CumulativeMode = "single" | "buckets";

export interface StatsOverviewProps {
  tournaments: readonly TournamentRow[];
  levels: readonly number[];
  presets: readonly BuyInPreset[];
  preset: BuyInPreset;
  slice: readonly TournamentRow[];
  days: readonly DayAggregate[];
  kpis: DayKpis | null;
  mode: CumulativeMode;
  allDays: boolean;
  levelText: string;
  saving: boolean;
  onSelectPreset: (key: string) => void;
  onModeChange: (mode: CumulativeMode) => void;
  onAllDaysChange: (allDays: boolean) => void;
  onLevelTextChange: (text: string) => void;
  onSaveLevels: (levels: number[]) => void;
  onResetLevels: () => void;
}

// Kept with the list each is drawn from, so the Overview shown again on the
// same snapshot hands its charts the very series it drew them with.
const bucketLines = perList(bucketSeries, (levels: readonly number[], normalized: boolean) => `${levels.join(",")}|${normalized}`);
const cumulativeLine = perList(
  (days: readonly DayAggregate[], normalized: boolean): LineSeries[] => [
    { label: normalized ? "Total Net" : "Net Profit", color: "var(--c-ink)", points: cumulativeDayPoints(days) },
  ],
  (normalized) => String(normalized),
);
const dailyBars = perList(
  (days: readonly DayAggregate[], allDays: boolean) => dailyResultPoints(allDays ? fillMissingDays(days) : days),
  (allDays) => String(allDays),
);
const bountyBars = perList(dailyBountyPoints);

const pillClass = (active: boolean) => (active ? "btn-zine compact active" : "btn-zine compact");

export const tableLimit = 200;

export function StatsOverview(props: StatsOverviewProps) {
  const { tournaments, levels, presets, preset, slice, days, kpis, mode, allDays } = props;
  const normalized = preset.normalized === true;
  const base = getBaseCurrency();
  const formatValue = useMemo(
    () => (normalized ? formatBuyInUnits : (value: number) => formatMoney(value, base)),
    [normalized, base],
  );
  const series = mode === "buckets" ? bucketLines(tournaments, levels, normalized) : cumulativeLine(days, normalized);
  const dailyPoints = dailyBars(days, allDays);
  const bountyPoints = bountyBars(slice);

  return (
    <>
      <div className="retro-card stats-filter-panel">
        <div className="stats-filter-content">
          <div className="stats-preset-head">
            <span className="text-muted overline">Active View</span>
            <span className="stats-lab-note">Historical archive only</span>
          </div>
          <div className="stats-filter-summary">
            <strong>{preset.label}</strong>
            <span>{describeBuyInPreset(preset)}</span>{" "}
            <span>{formatNumber(slice.length)} entries in this slice</span>
          </div>
          <div className="overview-filter-grid">
            {presets.map((option) => (
              <button
                key={option.key}
                type="button"
                className={option.key === preset.key ? "btn-zine overview-filter-button active" : "btn-zine overview-filter-button"}
                onClick={() => props.onSelectPreset(option.key)}
              >
                {option.label}
              </button>
            ))}
          </div>
          <BuyInLevelsEditor
            levels={levels}
            saving={props.saving}
            text={props.levelText}
            onTextChange={props.onLevelTextChange}
            onSave={props.onSaveLevels}
            onReset={props.onResetLevels}
          />
        </div>
      </div>
      {kpis ? (
        <>
          <div className="retro-card">
            <CardHeader
              title="Cumulative Performance"
              action={
                <span className="stats-lab-pill-row">
                  <button type="button" className={pillClass(mode === "single")} onClick={() => props.onModeChange("single")}>
                    Filtered
                  </button>
                  <button type="button" className={pillClass(mode === "buckets")} onClick={() => props.onModeChange("buckets")}>
                    Buckets
                  </button>
                </span>
              }
            />
            <MultiLineChart height={360} series={series} valueFormatter={formatValue} />
          </div>
          <div className="retro-kpi-grid four stats-overview-kpis">
            <KpiTile
              label={normalized ? "Total Net" : "Total Profit"}
              value={formatValue(kpis.totalProfit)}
              tone={kpis.totalProfit >= 0 ? "profit" : "loss"}
            />
            <KpiTile label="Daily Win Rate" value={formatPercent(kpis.winRateDays)} />
            <KpiTile label="Best Day" value={formatValue(kpis.bestDay.profit)} tone="profit" />
            <KpiTile label="Worst Day" value={formatValue(kpis.worstDay.profit)} tone="loss" />
          </div>
          <div className="retro-card">
            <CardHeader
              title="Daily Results"
              action={
                <button type="button" className="btn-zine compact" onClick={() => props.onAllDaysChange(!allDays)}>
                  {allDays ? "All Days" : "Playing Days"}
                </button>
              }
            />
            <BarChart ariaLabel="Daily results chart" height={280} points={dailyPoints} valueFormatter={formatValue} />
          </div>
          <div className="retro-card">
            <CardHeader title="Daily Bounties Won" dot="bounty" />
            <p className="stats-lab-note">Total bounty dollars per day across the active buy-in slice.</p>
            <BarChart ariaLabel="Daily bounties won chart" height={280} tone="bounty" points={bountyPoints} valueFormatter={formatBaseMoney} />
          </div>
          <ResultsTable
            tournaments={slice}
            title={normalized ? "Normalized Results" : "Filtered Results"}
            valueMode={normalized ? "buyins" : "money"}
            initialLimit={tableLimit}
          />
        </>
      ) : (
        <EmptyState>No historical sessions matched this buy-in preset.</EmptyState>
      )}
    </>
  );
}
