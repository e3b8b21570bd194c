import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { progress, sampleSnapshot } from "../test/snapshots";
import { AppShell } from "./AppShell";

const liveRenders = vi.hoisted(() => ({ count: 0 }));

vi.mock("../views/live/LiveView", () => ({
  LiveView: () => {
    liveRenders.count += 1;
    return <section className="live-view" />;
  },
}));

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("AppShell content", () => {
  it("is not rendered again for a theme change or an error text, but is for progress", async () => {
    const bridge = installFakeBridge({ get_dashboard: () => sampleSnapshot(), get_import_progress: progress(false) });
    render(<AppShell />);
    await waitFor(() => expect(document.querySelector(".live-view")).not.toBeNull());
    await waitFor(() => expect(bridge.listenerCount()).toBe(3));
    const settled = liveRenders.count;

    fireEvent.click(screen.getByTitle("Toggle Theme"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(liveRenders.count).toBe(settled);

    bridge.answers.get_dashboard = () => {
      throw "failed to read /data/chiplore.sqlite3";
    };
    await act(async () => bridge.emit("data-updated", null));
    await waitFor(() => expect(document.querySelector(".error-strip")).not.toBeNull());
    expect(liveRenders.count).toBe(settled);

    act(() => bridge.emit("import-progress", progress(true)));
    expect(liveRenders.count).toBeGreaterThan(settled);
  });
});
