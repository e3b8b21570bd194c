import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DashboardSnapshot } from "../backend/types";
import { AdjustView } from "./adjust/AdjustView";
import { resetAdjustState } from "./adjust/adjustState";
import { StatsView } from "./stats/StatsView";
import { generateRows, makeSnapshot } from "./testRows";

// Every derivation of a whole list that the views make is watched: the
// functions stay the real ones, the spies count their calls.
const watch = vi.hoisted(() => async (module: Promise<Record<string, unknown>>, names: string[]) => {
  const actual = await module;
  const spied: Record<string, unknown> = { ...actual };
  for (const name of names) spied[name] = vi.fn(actual[name] as (...args: unknown[]) => unknown);
  return spied;
});
vi.mock("./stats/dayAggregates", (original) => watch(original(), ["aggregateByAccountingDay", "dailyBountyPoints", "dayKpis", "trackedDayCount"]));
vi.mock("./stats/deepDive", (original) => watch(original(), ["deepDiveFigures"]));
vi.mock("./stats/queryLab/queryModel", (original) => watch(original(), ["filterQueryRows", "groupQueryRows", "querySummary", "queryTimelinePoints"]));
vi.mock("./adjust/adjustRows", (original) => watch(original(), ["adjustCounts", "filterAdjustRows"]));
vi.mock("../components/resultsTableModel", (original) => watch(original(), ["searchResultRows", "sortResultRows"]));
vi.mock("../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("./chartMocks")) }));
vi.mock("../backend/client", () => ({
  backendClient: { saveConfig: vi.fn(), getChipHistory: () => new Promise(() => undefined) },
}));

const dayAggregates = await import("./stats/dayAggregates");
const deepDive = await import("./stats/deepDive");
const queryModel = await import("./stats/queryLab/queryModel");
const adjustRows = await import("./adjust/adjustRows");
const resultsTable = await import("../components/resultsTableModel");
const resultsTableSpies = [resultsTable.searchResultRows, resultsTable.sortResultRows];

afterEach(() => {
  cleanup();
  window.history.replaceState(null, "", "/");
  resetAdjustState();
});

const calls = (spies: readonly unknown[]) => spies.map((spy) => (spy as { mock: { calls: unknown[] } }).mock.calls.length);

const stats = (snapshot: DashboardSnapshot) => <StatsView snapshot={snapshot} onRefresh={async () => {}} />;
const adjust = (snapshot: DashboardSnapshot) => <AdjustView snapshot={snapshot} onRefresh={async () => {}} onError={() => {}} />;

const cases: Array<[string, string, (snapshot: DashboardSnapshot) => ReactElement, unknown[]]> = [
  [
    "the Stats Overview",
    "/",
    stats,
    [dayAggregates.aggregateByAccountingDay, dayAggregates.dailyBountyPoints, dayAggregates.dayKpis, dayAggregates.trackedDayCount, ...resultsTableSpies],
  ],
  ["the Deep Dive", "/?stats=deep-dive", stats, [deepDive.deepDiveFigures]],
  [
    "the Query Lab",
    "/?stats=query-lab",
    stats,
    [queryModel.filterQueryRows, queryModel.querySummary, queryModel.queryTimelinePoints, queryModel.groupQueryRows, ...resultsTableSpies],
  ],
  ["the Adjust view", "/", adjust, [adjustRows.adjustCounts, adjustRows.filterAdjustRows]],
];

describe("figures kept per snapshot", { timeout: 60_000 }, () => {
  it.each(cases)("%s derives once per snapshot, and the same from an equal one", (_, address, view, spies) => {
    window.history.replaceState(null, "", address);
    const rows = generateRows(300, 31, 40);
    const snapshot = makeSnapshot(rows);
    const before = calls(spies);
    const first = render(view(snapshot));
    const made = calls(spies);
    expect(made.every((count, i) => count > before[i])).toBe(true);
    const shown = first.container.textContent;

    // Rendered again with the same snapshot, and shown again after leaving.
    first.rerender(view(snapshot));
    first.unmount();
    const again = render(view(snapshot));
    expect(calls(spies)).toEqual(made);
    expect(again.container.textContent).toBe(shown);
    again.unmount();

    // A new snapshot is derived anew, to the same figures when its entries are equal.
    const fresh = render(view(makeSnapshot(rows.map((row) => ({ ...row })))));
    expect(calls(spies).every((count, i) => count > made[i])).toBe(true);
    expect(fresh.container.textContent).toBe(shown);
  });

  it("finds a Query Lab search typed before without filtering again", () => {
    window.history.replaceState(null, "", "/?stats=query-lab");
    render(stats(makeSnapshot(generateRows(200, 32, 30))));
    const search = screen.getByPlaceholderText("Tournament name or ID");
    const filtered = () => vi.mocked(queryModel.filterQueryRows).mock.calls.length;
    const start = filtered();
    fireEvent.change(search, { target: { value: "hot" } });
    const count = screen.getByText(/records$/).textContent;
    fireEvent.change(search, { target: { value: "" } });
    expect(filtered()).toBe(start + 1);
    fireEvent.change(search, { target: { value: "hot" } });
    expect(filtered()).toBe(start + 1);
    expect(screen.getByText(/records$/).textContent).toBe(count);
  });
});
