import { describe, expect, it } from "vitest";
import { initialQueryState, queryReducer } from "./queryState";

const selected = { ...initialQueryState, selectedGroup: "Mar 5", search: "turbo", minBuyIn: "5", grouping: "week" as const };

describe("query state", () => {
  it.each([
    [{ startDate: "2024-03-01" }],
    [{ endDate: "2024-03-01" }],
    [{ minBuyIn: "6" }],
    [{ maxBuyIn: "6" }],
    [{ search: "turbo x" }],
    [{ searchMode: "or" as const }],
    [{ grouping: "day" as const }],
    [{ metric: "roi" as const }],
  ])("a change of %j clears the selected group", (changes) => {
    expect(queryReducer(selected, { type: "set", changes }).selectedGroup).toBeNull();
  });

  it("keeps the selection when nothing changes", () => {
    expect(queryReducer(selected, { type: "set", changes: { search: "turbo" } })).toBe(selected);
  });

  it("clears the filters but keeps grouping and metric", () => {
    const state = { ...selected, metric: "roi" as const, startDate: "2024-01-01", searchMode: "or" as const };
    expect(queryReducer(state, { type: "clear" })).toEqual({ ...initialQueryState, grouping: "week", metric: "roi" });
  });

  it("selects a bar's group", () => {
    expect(queryReducer(initialQueryState, { type: "select", group: "Week of Mar 10" }).selectedGroup).toBe("Week of Mar 10");
  });
});
