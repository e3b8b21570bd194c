import { ChartColumn, Search, SlidersHorizontal } from "lucide-react";
import { memo, useEffect, useMemo, useReducer, useRef, useState, useTransition, type ReactNode } from "react";
import { backendClient } from "../../backend/client";
import { TabButton } from "../../components";
import { defaultBuyInLevels, formatNumber } from "../../format";
import { initialStatsTab, type StatsTab } from "../../shell/query";
import type { TournamentRow } from "../../backend/types";
import { perList } from "../../components/perList";
import { activeBuyInPreset, buyInPresets, matchesBuyInPreset, normalizeBuyInLevels, type BuyInPreset } from "./buyInPresets";
import { aggregateByAccountingDay, dayKpis, trackedDayCount } from "./dayAggregates";
import { QueryLab } from "./queryLab/QueryLab";
import { initialQueryState, queryReducer } from "./queryLab/queryState";
import { StatsDeepDive } from "./StatsDeepDive";
import { StatsOverview, type CumulativeMode } from "./StatsOverview";
import type { StatsViewProps } from "../types";

const tabs: ReadonlyArray<{ id: StatsTab; label: string; icon: typeof ChartColumn }> = [
  { id: "overview", label: "Overview", icon: ChartColumn },
  { id: "deep-dive", label: "Deep Dive", icon: SlidersHorizontal },
  { id: "query-lab", label: "Query Lab", icon: Search },
];

// While its tab is hidden the Overview keeps what it last drew and does no work;
// it catches up with the newest inputs when it is shown again.
const KeptTab = memo(
  function KeptTab({ children }: { active: boolean; children: ReactNode }) {
    return <>{children}</>;
  },
  (_, next) => !next.active,
);

// Kept with the snapshot's entries: the view is built anew each time it is
// shown, and its figures stay what they were until a new snapshot comes.
// Each preset has a list of its own, as the results table starts again on a new list.
const presetSlice = perList(
  (entries: readonly TournamentRow[], preset: BuyInPreset) => entries.filter((entry) => matchesBuyInPreset(entry, preset)),
  (preset) => `${preset.normalized === true}|${preset.minBuyIn ?? ""}|${preset.maxBuyIn ?? ""}`,
  8,
);
const sliceDays = perList(aggregateByAccountingDay, (normalized: boolean) => String(normalized));
const kpisOfDays = perList(dayKpis);
const trackedDaysOf = perList(trackedDayCount);

export function StatsView({ snapshot, onRefresh }: StatsViewProps) {
  const [tab, setTab] = useState<StatsTab>(initialStatsTab);
  // The Overview, with its large charts and table, stays mounted once shown, so
  // coming back to it shows it at once instead of building it anew. It comes
  // after the shown tab, so the page's first table or card is always a visible one.
  const [overviewKept, setOverviewKept] = useState(tab === "overview");
  if (tab === "overview" && !overviewKept) setOverviewKept(true);
  const [, startTransition] = useTransition();
  const [presetKey, setPresetKey] = useState("all");
  const [mode, setMode] = useState<CumulativeMode>("single");
  const [allDays, setAllDays] = useState(false);
  const [levelText, setLevelText] = useState("");
  const [saving, setSaving] = useState(false);
  const [query, dispatchQuery] = useReducer(queryReducer, initialQueryState);
  // The flag in a ref as well: two clicks in one frame must not both start a save.
  const savingRef = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const { config, lifetime, tournaments } = snapshot;
  const levels = useMemo(() => normalizeBuyInLevels(config.buyInLevels), [config.buyInLevels]);
  const presets = useMemo(() => buyInPresets(levels), [levels]);
  const preset = activeBuyInPreset(presets, presetKey);
  const slice = presetSlice(tournaments, preset);
  const days = sliceDays(slice, preset.normalized === true);
  const kpis = kpisOfDays(days);
  const trackedDays = trackedDaysOf(tournaments);

  const saveLevels = (next: readonly number[]) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const run = async () => {
      try {
        await backendClient.saveConfig({ ...config, buyInLevels: normalizeBuyInLevels(next) });
        await onRefresh();
      } finally {
        savingRef.current = false;
        if (mounted.current) setSaving(false);
      }
    };
    // A failed save is left to the page's handler of unhandled rejections.
    void run();
  };

  return (
    <div className="page-stats">
      <section className="hero-strip stats-hero">
        <div className="stats-hero-copy">
          <div className="text-muted overline">Stats Explorer</div>
          <h1>Advanced Analytics</h1>
          <div className="stats-hero-subtitle">Historical archive ({formatNumber(trackedDays)} tracked days)</div>
          <div className="text-muted">
            {formatNumber(lifetime.hands, 0)} hands // {formatNumber(lifetime.allInHands, 0)} all-in // {formatNumber(lifetime.evChips, 0)} net EV chips
          </div>
        </div>
        <div className="stats-tabs stats-tabs-hero">
          {tabs.map(({ id, label, icon: Icon }) => (
            <TabButton key={id} active={tab === id} label={label} icon={<Icon size={15} />} onClick={() => startTransition(() => setTab(id))} />
          ))}
        </div>
      </section>
      {tab === "overview" ? null : (
        <div key={tab} className="stack-sm anim-in">
          {tab === "deep-dive" ? <StatsDeepDive tournaments={tournaments} /> : null}
          {tab === "query-lab" ? <QueryLab tournaments={tournaments} state={query} dispatch={dispatchQuery} /> : null}
        </div>
      )}
      {overviewKept ? (
        <div
          key="overview"
          className={tab === "overview" ? "stack-sm anim-in" : "stack-sm"}
          style={tab === "overview" ? undefined : { display: "none" }}
        >
          <KeptTab active={tab === "overview"}>
            <StatsOverview
              tournaments={tournaments}
              levels={levels}
              presets={presets}
              preset={preset}
              slice={slice}
              days={days}
              kpis={kpis}
              mode={mode}
              allDays={allDays}
              levelText={levelText}
              saving={saving}
              onSelectPreset={setPresetKey}
              onModeChange={setMode}
              onAllDaysChange={setAllDays}
              onLevelTextChange={setLevelText}
              onSaveLevels={saveLevels}
              onResetLevels={() => saveLevels(defaultBuyInLevels)}
            />
          </KeptTab>
        </div>
      ) : null}
    </div>
  );
}
