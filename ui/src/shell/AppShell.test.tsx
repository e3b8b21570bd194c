import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { emptyConfig, progress, sampleSnapshot } from "../test/snapshots";
import { AppShell } from "./AppShell";

function setQuery(query: string) {
  window.history.replaceState(null, "", `/${query}`);
}

const activeTab = () => document.querySelector(".nav-tab.active")?.textContent;
const dashboardCalls = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === "get_dashboard").length;

async function renderShell() {
  const view = render(<AppShell />);
  await waitFor(() => expect(screen.queryByText("Loading local database...")).toBeNull());
  return view;
}

beforeEach(() => {
  setQuery("");
  localStorage.clear();
});

afterEach(() => {
  // Unmount while the bridge is still there, so unsubscribing can reach it.
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("AppShell", () => {
  it.each([
    ["?view=import", "Import"],
    ["?view=adjustments", "Adjust"],
    ["?view=settings", "Live"],
    ["", "Live"],
  ])("opens %s on the %s tab", async (query, tab) => {
    setQuery(query);
    await renderShell();
    expect(activeTab()).toBe(tab);
  });

  it("starts light when the stored theme is not an exact theme word", async () => {
    localStorage.setItem("theme-mode", "Dark");
    await renderShell();
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(localStorage.getItem("theme-mode")).toBe("light");
  });

  it("cycles the theme and ignores clicks while the change animates", async () => {
    localStorage.setItem("theme-mode", "dark");
    const pending: Array<() => void> = [];
    // Each animation ends only when the test says so.
    const animate = vi.fn((_frames: Keyframe[], _timing: KeyframeAnimationOptions) => {
      let finish!: () => void;
      const finished = new Promise<void>((resolve) => (finish = resolve));
      pending.push(finish);
      return { finished } as unknown as Animation;
    });
    Element.prototype.animate = animate as unknown as Element["animate"];
    await renderShell();
    const button = screen.getByTitle("Toggle Theme");
    const theme = () => document.documentElement.getAttribute("data-theme");
    const endAnimations = async () => {
      await act(async () => {
        pending.splice(0).forEach((finish) => finish());
      });
    };

    const busy = () => document.documentElement.classList.contains("theme-swap-busy");
    expect(busy()).toBe(false);
    fireEvent.click(button);
    expect(theme()).toBe("vaporwave");
    expect(busy()).toBe(true);
    expect(animate).toHaveBeenCalledTimes(2);
    expect(animate.mock.calls[0][1]).toMatchObject({ duration: 180, easing: "cubic-bezier(.2,.8,.2,1)", fill: "forwards" });
    expect(animate.mock.calls[1][1]).toMatchObject({ duration: 180, fill: "both" });
    expect(document.body.querySelectorAll(":scope > svg")).toHaveLength(1);

    fireEvent.click(button);
    expect(theme()).toBe("vaporwave");

    await endAnimations();
    expect(document.body.querySelectorAll(":scope > svg")).toHaveLength(0);
    expect(busy()).toBe(false);
    fireEvent.click(button);
    expect(theme()).toBe("light");
    await endAnimations();
    fireEvent.click(button);
    expect(theme()).toBe("dark");
    expect(localStorage.getItem("theme-mode")).toBe("dark");
    await endAnimations();
  });

  it("moves a first-time user to Import once", async () => {
    installFakeBridge({ get_dashboard: () => sampleSnapshot(emptyConfig) });
    await renderShell();
    await waitFor(() => expect(activeTab()).toBe("Import"));
    expect(screen.queryByText("Complete setup")).toBeNull();
    fireEvent.click(screen.getByText("Live"));
    await waitFor(() => expect(activeTab()).toBe("Live"));
    expect(screen.getByText("Complete setup")).toBeTruthy();
    fireEvent.click(screen.getByText("Open setup"));
    expect(activeTab()).toBe("Import");
  });

  it("shows the setup strip for a partial setup without moving the user", async () => {
    installFakeBridge({ get_dashboard: () => sampleSnapshot({ tournamentSummaryDir: "" }) });
    await renderShell();
    expect(activeTab()).toBe("Live");
    expect(document.querySelector(".setup-strip")?.textContent).toBe(
      "Complete setupEnter your PokerStars player name and both folders before importing.Open setup",
    );
    for (const tab of ["Archive", "Stats", "Adjust"]) {
      fireEvent.click(screen.getByText(tab));
      await waitFor(() => expect(activeTab()).toBe(tab));
      expect(document.querySelector(".setup-strip")).not.toBeNull();
    }
    fireEvent.click(screen.getByText("Import"));
    await waitFor(() => expect(activeTab()).toBe("Import"));
    expect(document.querySelector(".setup-strip")).toBeNull();
  });

  it("follows import progress and reloads when an import stops or data changes", async () => {
    const bridge = installFakeBridge({ get_dashboard: () => sampleSnapshot(), get_import_progress: progress(false) });
    await renderShell();
    await waitFor(() => expect(bridge.listenerCount()).toBe(3));
    expect(dashboardCalls(bridge)).toBe(1);

    act(() => bridge.emit("import-progress", progress(true, 4)));
    expect(document.querySelector(".import-strip")).not.toBeNull();
    expect(dashboardCalls(bridge)).toBe(1);

    act(() => bridge.emit("import-progress", progress(false, 10)));
    expect(document.querySelector(".import-strip")).toBeNull();
    expect(dashboardCalls(bridge)).toBe(2);

    act(() => bridge.emit("data-updated", null));
    expect(dashboardCalls(bridge)).toBe(3);
  });

  it("shows back-end errors exactly as received and keeps the last snapshot", async () => {
    let fail = true;
    const bridge = installFakeBridge({
      get_dashboard: () => {
        if (fail) throw "database connection mutex was poisoned";
        return sampleSnapshot();
      },
    });
    render(<AppShell />);
    await waitFor(() =>
      expect(document.querySelector(".error-strip")?.textContent).toBe("database connection mutex was poisoned"),
    );
    expect(screen.getByText("Loading local database...")).toBeTruthy();

    fail = false;
    await act(async () => bridge.emit("data-updated", null));
    await waitFor(() => expect(document.querySelector(".error-strip")).toBeNull());
    expect(screen.queryByText("Loading local database...")).toBeNull();

    fail = true;
    await act(async () => bridge.emit("data-updated", null));
    await waitFor(() => expect(document.querySelector(".error-strip")).not.toBeNull());
    expect(screen.queryByText("Loading local database...")).toBeNull();
    expect(document.querySelector(".frame.layout-main > .error-strip + *")).not.toBeNull();
  });

  it("keeps an error reported while an earlier reload was still on its way", async () => {
    let answer: () => unknown = () => sampleSnapshot();
    const bridge = installFakeBridge({ get_dashboard: () => answer() });
    await renderShell();

    let finishSlow!: (snapshot: unknown) => void;
    answer = () => new Promise((resolve) => (finishSlow = resolve));
    await act(async () => bridge.emit("data-updated", null));
    answer = () => {
      throw "disk I/O error";
    };
    await act(async () => bridge.emit("data-updated", null));
    await waitFor(() => expect(document.querySelector(".error-strip")?.textContent).toBe("disk I/O error"));

    await act(async () => finishSlow(sampleSnapshot()));
    expect(document.querySelector(".error-strip")?.textContent).toBe("disk I/O error");
  });

  it("takes the dashboard asked for before it mounted for its first load, once", async () => {
    const bridge = installFakeBridge();
    const { requestFirstDashboard } = await import("../backend/firstDashboard");
    requestFirstDashboard();
    expect(dashboardCalls(bridge)).toBe(1);
    await renderShell();
    expect(dashboardCalls(bridge)).toBe(1);
    act(() => bridge.emit("data-updated", null));
    expect(dashboardCalls(bridge)).toBe(2);
  });

  it("draws a first dashboard that arrived before it mounted in its first render, without asking again", async () => {
    const bridge = installFakeBridge();
    const { requestFirstDashboard } = await import("../backend/firstDashboard");
    requestFirstDashboard();
    await act(async () => undefined);
    render(<AppShell />);
    expect(screen.queryByText("Loading local database...")).toBeNull();
    expect(document.querySelector(".page-live")).not.toBeNull();
    await act(async () => undefined);
    expect(dashboardCalls(bridge)).toBe(1);
    act(() => bridge.emit("data-updated", null));
    expect(dashboardCalls(bridge)).toBe(2);
  });

  it("reads the first dashboard's entry list only once the Live view has been drawn", async () => {
    // The host's window parses that list when it is first read: a getter here.
    const snapshot = sampleSnapshot();
    const list = snapshot.tournaments;
    let reads = 0;
    const early = Object.freeze(
      Object.defineProperty({ ...snapshot }, "tournaments", {
        enumerable: true,
        get: () => {
          reads += 1;
          return list;
        },
      }),
    );
    installFakeBridge({ get_dashboard: () => early });
    const { requestFirstDashboard } = await import("../backend/firstDashboard");
    requestFirstDashboard();
    await act(async () => undefined);
    render(<AppShell />);
    expect(document.querySelector(".page-live")).not.toBeNull();
    expect(reads).toBe(0);
    await waitFor(() => expect(reads).toBe(1));
  });

  it("applies the snapshot's zone before the views format with it", async () => {
    const { getDisplayZone, getBaseCurrency } = await import("../format/settings");
    installFakeBridge({ get_dashboard: () => sampleSnapshot({ timezone: "Asia/Tokyo", baseCurrency: "EUR" }) });
    await renderShell();
    expect(getDisplayZone()).toBe("Asia/Tokyo");
    expect(getBaseCurrency()).toBe("EUR");
  });

  it("leaves no listener behind, also for a subscription that completes after removal", async () => {
    const bridge = installFakeBridge({ get_dashboard: () => sampleSnapshot() });
    const invoke = bridge.invoke.bind(bridge);
    let releaseLate!: () => void;
    const late = new Promise<void>((resolve) => (releaseLate = resolve));
    bridge.invoke = (command, args) => {
      const answer = invoke(command, args);
      const event = (args as { event?: string } | undefined)?.event;
      return command === "plugin:event|listen" && event === "import-progress" ? late.then(() => answer) : answer;
    };
    const { unmount } = await renderShell();
    await waitFor(() => expect(bridge.listenerCount("data-updated")).toBe(1));
    unmount();
    expect(bridge.removed.map((r) => r.event)).toEqual(["data-updated", "close-requested"]);
    releaseLate();
    await waitFor(() => expect(bridge.listenerCount()).toBe(0));
    expect(bridge.removed.map((r) => r.event)).toEqual(["data-updated", "close-requested", "import-progress"]);
  });
});
