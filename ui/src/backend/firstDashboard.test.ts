import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { sampleSnapshot } from "../test/snapshots";

const dashboardCalls = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === "get_dashboard").length;

// The host's bridge keeps the answer it asked for as the page began to load.
function offerPrefetched(bridge: FakeBridge, answer: Promise<unknown>) {
  let kept: Promise<unknown> | undefined = answer;
  bridge.takePrefetched = (command) => {
    if (command !== "get_dashboard") return undefined;
    const taken = kept;
    kept = undefined;
    return taken;
  };
}

// A fresh module each time: the first dashboard is kept in module state.
beforeEach(() => {
  vi.resetModules();
});
afterEach(() => removeFakeBridge());

const load = () => import("./firstDashboard");

describe("the first dashboard", () => {
  it("is the answer the bridge asked for early, taken once, with no second request", async () => {
    const bridge = installFakeBridge();
    const snapshot = sampleSnapshot();
    offerPrefetched(bridge, Promise.resolve(snapshot));
    const { requestFirstDashboard, takeFirstDashboard } = await load();
    requestFirstDashboard();
    requestFirstDashboard();
    expect(dashboardCalls(bridge)).toBe(0);
    await expect(takeFirstDashboard()).resolves.toBe(snapshot);
    expect(takeFirstDashboard()).toBeNull();
    expect(bridge.takePrefetched?.("get_dashboard")).toBeUndefined();
  });

  it("is asked for by the page when the bridge has none", async () => {
    const bridge = installFakeBridge();
    offerPrefetched(bridge, Promise.resolve(sampleSnapshot()));
    bridge.takePrefetched?.("get_dashboard");  // already taken, as by an earlier script of the page
    const { requestFirstDashboard, takeFirstDashboard } = await load();
    requestFirstDashboard();
    expect(dashboardCalls(bridge)).toBe(1);
    await expect(takeFirstDashboard()).resolves.toMatchObject({ config: expect.any(Object) });
  });

  it("keeps an early failure for the shell to report, unhandled nowhere else", async () => {
    const bridge = installFakeBridge();
    const failed = Promise.reject("database connection mutex was poisoned");
    failed.catch(() => undefined);  // as the bridge does
    offerPrefetched(bridge, failed);
    const unhandled = vi.fn();
    window.addEventListener("unhandledrejection", unhandled);
    const { requestFirstDashboard, takeFirstDashboard } = await load();
    requestFirstDashboard();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(takeFirstDashboard()).rejects.toBe("database connection mutex was poisoned");
    window.removeEventListener("unhandledrejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});
