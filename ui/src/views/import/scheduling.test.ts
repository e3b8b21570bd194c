import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, ImportEstimate, ImportOptions } from "../../backend/types";
import { makeConfig, makeEstimate } from "./configFixture";
import { ConfigSaver, type SaveIndicator } from "./configSaver";
import { EstimateScheduler } from "./estimateScheduler";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function saver(fail = false) {
  const saved: AppConfig[] = [];
  const indicator: SaveIndicator[] = [];
  const errors: (string | null)[] = [];
  const deps = {
    saveConfig: vi.fn(async (c: AppConfig) => {
      saved.push(c);
      if (fail) throw "disk full";
    }),
    recompute: vi.fn(async () => 0),
    refresh: vi.fn(async () => undefined),
    onError: (t: string | null) => errors.push(t),
    setIndicator: (s: SaveIndicator) => indicator.push(s),
  };
  return { s: new ConfigSaver(deps), deps, saved, indicator, errors };
}

describe("ConfigSaver", () => {
  it("saves 450 ms after the last change, once", async () => {
    const { s, saved, deps, indicator } = saver();
    s.change(makeConfig({ heroName: "H" }));
    await vi.advanceTimersByTimeAsync(300);
    s.change(makeConfig({ heroName: "He" }));
    await vi.advanceTimersByTimeAsync(449);
    expect(saved).toEqual([]);
    expect(s.holdsEdits()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved.map((c) => c.heroName)).toEqual(["He"]);
    expect(indicator).toEqual(["saving", "saved"]);
    expect(deps.refresh).toHaveBeenCalledTimes(1);
    expect(s.holdsEdits()).toBe(false);
  });

  it("carries out a pending save when flushed and not again at its time", async () => {
    const { s, saved } = saver();
    s.change(makeConfig({ heroName: "Late" }));
    s.flush();
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved.map((c) => c.heroName)).toEqual(["Late"]);
  });

  it("applies a zone change at once with a recalculation, dropping the pending auto-save", async () => {
    const { s, saved, deps } = saver();
    s.change(makeConfig({ heroName: "Typed" }));
    await s.apply(makeConfig({ heroName: "Typed", timezone: "UTC" }), true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved.map((c) => c.timezone)).toEqual(["UTC"]);
    expect(deps.recompute).toHaveBeenCalledTimes(1);
  });

  it("reports a failed save and leaves the indicator on failed", async () => {
    const { s, indicator, errors, deps } = saver(true);
    await s.apply(makeConfig(), true);
    expect(indicator).toEqual(["saving", "failed"]);
    expect(errors).toEqual(["disk full"]);
    expect(deps.recompute).not.toHaveBeenCalled();
    expect(deps.refresh).not.toHaveBeenCalled();
  });

  it("holds an edit typed while an earlier save is in flight", async () => {
    let release: () => void = () => undefined;
    const s = new ConfigSaver({
      saveConfig: () => new Promise<void>((r) => (release = r)),
      recompute: async () => 0,
      refresh: () => undefined,
      onError: () => undefined,
      setIndicator: () => undefined,
    });
    s.change(makeConfig({ heroName: "A" }));
    await vi.advanceTimersByTimeAsync(450);
    s.change(makeConfig({ heroName: "AB" }));
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.holdsEdits()).toBe(true);
  });
});

describe("EstimateScheduler", () => {
  const options: ImportOptions = { range: "30d", days: 30, startDate: null, endDate: null };

  function scheduler(answer: (n: number) => Promise<ImportEstimate>) {
    const shown: ImportEstimate[] = [];
    const estimating: boolean[] = [];
    const errors: (string | null)[] = [];
    let calls = 0;
    const estimate = vi.fn(() => answer(++calls));
    const s = new EstimateScheduler({
      estimate,
      onEstimate: (e) => shown.push(e),
      setEstimating: (b) => estimating.push(b),
      onError: (t) => errors.push(t),
    });
    return { s, estimate, shown, estimating, errors };
  }

  it("asks at once with no estimate on screen and after 250 ms with one", async () => {
    const { s, estimate } = scheduler(async () => makeEstimate());
    s.schedule(makeConfig(), options, null, false);
    await vi.advanceTimersByTimeAsync(0);
    expect(estimate).toHaveBeenCalledTimes(1);
    s.schedule(makeConfig(), options, null, true);
    await vi.advanceTimersByTimeAsync(249);
    expect(estimate).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(estimate).toHaveBeenCalledTimes(2);
  });

  it("makes no request while the setup is incomplete", async () => {
    const { s, estimate, estimating } = scheduler(async () => makeEstimate());
    s.schedule(makeConfig({ heroName: "  " }), options, "Enter your PokerStars player name before processing files.", false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(estimate).not.toHaveBeenCalled();
    expect(estimating).toEqual([false]);
  });

  it("drops an answer that arrives after a newer request was sent", async () => {
    const resolvers: Array<(e: ImportEstimate) => void> = [];
    const { s, shown, estimating } = scheduler(() => new Promise((r) => resolvers.push(r)));
    s.schedule(makeConfig(), options, null, false);
    await vi.advanceTimersByTimeAsync(0);
    s.schedule(makeConfig(), { ...options, range: "all" }, null, true);
    await vi.advanceTimersByTimeAsync(250);
    resolvers[1](makeEstimate({ eligibleFiles: 2 }));
    await vi.advanceTimersByTimeAsync(0);
    resolvers[0](makeEstimate({ eligibleFiles: 1 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(shown.map((e) => e.eligibleFiles)).toEqual([2]);
    expect(estimating.at(-1)).toBe(false);
  });

  it("keeps the previous estimate on a failure and reports the text", async () => {
    const { s, shown, errors } = scheduler(async () => {
      throw "hand history directory does not exist: /x";
    });
    s.schedule(makeConfig(), options, null, true);
    await vi.advanceTimersByTimeAsync(250);
    expect(shown).toEqual([]);
    expect(errors).toEqual(["hand history directory does not exist: /x"]);
  });
});
