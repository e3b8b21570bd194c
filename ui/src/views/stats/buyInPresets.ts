import { defaultBuyInLevels, formatBuyInLevel, formatMoney, pageLocale } from "../../format";
import type { TournamentRow } from "../../backend/types";

const unitFormat = new Intl.NumberFormat(pageLocale, { maximumFractionDigits: 2 });

/** One selectable slice of entries by their own buy-in. */
export interface BuyInPreset {
  key: string;
  label: string;
  /** Exclusive lower bound. */
  minBuyIn: number | null;
  /** Inclusive upper bound. */
  maxBuyIn: number | null;
  normalized?: boolean;
}

/** The configured levels as the view uses them: positive, finite, unique, ascending. */
export function normalizeBuyInLevels(levels: readonly number[] | null | undefined): number[] {
  const source = levels ?? defaultBuyInLevels;
  const kept = new Set<number>();
  for (const level of source) {
    if (typeof level === "number" && Number.isFinite(level) && level > 0) kept.add(level);
  }
  return [...kept].sort((a, b) => a - b);
}

function bounded(key: string, label: string, minBuyIn: number | null, maxBuyIn: number | null): BuyInPreset {
  return { key, label, minBuyIn, maxBuyIn };
}

export function buyInPresets(levels: readonly number[]): BuyInPreset[] {
  const presets: BuyInPreset[] = [
    bounded("all", "All Levels", null, null),
    { key: "normalized", label: "Normalized BI", minBuyIn: null, maxBuyIn: null, normalized: true },
  ];
  if (levels.length === 0) return presets;
  const first = levels[0];
  presets.push(bounded(`le-${first}`, `<= ${formatBuyInLevel(first)}`, null, first));
  for (let i = 1; i < levels.length; i += 1) {
    const lower = levels[i - 1];
    const upper = levels[i];
    presets.push(
      bounded(`${lower}-${upper}`, `${formatBuyInLevel(lower)} to ${formatBuyInLevel(upper)}`, lower, upper),
      bounded(`le-${upper}`, `<= ${formatBuyInLevel(upper)}`, null, upper),
    );
  }
  const last = levels[levels.length - 1];
  presets.push(bounded(`gt-${last}`, `> ${formatBuyInLevel(last)}`, last, null));
  return presets;
}

/** Disjoint ranges for the "Buckets" chart. */
export function buyInBucketPresets(levels: readonly number[]): BuyInPreset[] {
  if (levels.length === 0) return [bounded("bucket-all", "All", null, null)];
  const first = levels[0];
  const buckets = [bounded(`bucket-le-${first}`, `<= ${formatBuyInLevel(first)}`, null, first)];
  for (let i = 1; i < levels.length; i += 1) {
    const lower = levels[i - 1];
    const upper = levels[i];
    buckets.push(bounded(`bucket-${lower}-${upper}`, `${formatBuyInLevel(lower)} to ${formatBuyInLevel(upper)}`, lower, upper));
  }
  const last = levels[levels.length - 1];
  buckets.push(bounded(`bucket-gt-${last}`, `> ${formatBuyInLevel(last)}`, last, null));
  return buckets;
}

/** The preset of the selected key; the first one when the key no longer exists. */
export function activeBuyInPreset(presets: readonly BuyInPreset[], key: string): BuyInPreset {
  return presets.find((preset) => preset.key === key) ?? presets[0];
}

export function matchesBuyInPreset(entry: Pick<TournamentRow, "buyIn">, preset: BuyInPreset): boolean {
  if (preset.normalized) return true;
  if (preset.minBuyIn != null && !(entry.buyIn > preset.minBuyIn)) return false;
  if (preset.maxBuyIn != null && !(entry.buyIn <= preset.maxBuyIn)) return false;
  return true;
}

export function describeBuyInPreset(preset: BuyInPreset): string {
  if (preset.normalized) return "Showing all tournaments normalized to buy-in units.";
  const lower = preset.minBuyIn;
  const upper = preset.maxBuyIn;
  if (lower == null && upper == null) return "Showing all historical buy-in levels.";
  if (lower == null) return `Showing ${formatMoney(upper as number, "USD")} buy-ins and below.`;
  if (upper == null) return `Showing buy-ins above ${formatMoney(lower, "USD")}.`;
  return `Showing buy-ins above ${formatMoney(lower, "USD")} and up to ${formatMoney(upper, "USD")}.`;
}

/** An amount in buy-in units, always signed: +1.5 BI, -0.25 BI. */
export function formatBuyInUnits(value: number): string {
  return `${value >= 0 ? "+" : ""}${unitFormat.format(value)} BI`;
}
