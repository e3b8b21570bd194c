import type { ViewId } from "../format/defaults";

export type StatsTab = "overview" | "deep-dive" | "query-lab";

function queryValue(key: string): string | null {
  if (typeof window === "undefined") return null;
  return new URLSearchParams(window.location.search).get(key);
}

const views: readonly ViewId[] = ["archive", "stats", "adjustments", "import"];
const statsTabs: readonly StatsTab[] = ["deep-dive", "query-lab"];

export function initialView(): ViewId {
  const value = queryValue("view");
  return views.find((view) => view === value) ?? "live";
}

export function initialStatsTab(): StatsTab {
  const value = queryValue("stats");
  return statsTabs.find((tab) => tab === value) ?? "overview";
}
