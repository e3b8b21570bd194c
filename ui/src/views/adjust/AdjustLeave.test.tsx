// Leaving the Adjust view by its tabs with unsaved edits, through the whole
// shell: the other view opens only after the user's choice.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppShell } from "../../shell/AppShell";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import { resetAdjustState } from "./adjustState";

const activeTab = () => document.querySelector(".nav-tab.active")?.textContent;
const tab = (label: string) => screen.getByRole("button", { name: label }) as HTMLButtonElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const prize = () =>
  (screen.getByText("Prize", { selector: ".adjustment-field > span" }).parentElement as HTMLElement).querySelector(
    "input",
  ) as HTMLInputElement;
const adjustments = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === "adjust_tournament");

async function openAdjustWithEdit(bridge: FakeBridge) {
  render(<AppShell />);
  await screen.findByText("Show all records");
  fireEvent.click(button("Show all records"));
  fireEvent.change(prize(), { target: { value: "100" } });
  expect(document.querySelector(".dirty-dot")).toBeTruthy();
  return bridge;
}

beforeEach(() => {
  window.history.replaceState(null, "", "/?view=adjustments");
  localStorage.clear();
  resetAdjustState();
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("leaving the Adjust view with unsaved edits", () => {
  it("asks first; Cancel stays with the edit, Discard & switch opens the view without writing", async () => {
    const bridge = await openAdjustWithEdit(installFakeBridge());
    fireEvent.click(tab("Live"));
    expect(screen.getByRole("dialog").textContent).toContain("Unsaved changes");
    expect(activeTab()).toBe("Adjust");
    fireEvent.click(button("Cancel"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect([activeTab(), prize().value]).toEqual(["Adjust", "100"]);

    fireEvent.click(tab("Live"));
    fireEvent.click(button("Discard & switch"));
    await waitFor(() => expect(activeTab()).toBe("Live"));
    expect(adjustments(bridge)).toEqual([]);
  });

  it("Save & switch writes the edit, then opens the view", async () => {
    const bridge = await openAdjustWithEdit(installFakeBridge());
    fireEvent.click(tab("Stats"));
    expect(activeTab()).toBe("Adjust");
    fireEvent.click(button("Save & switch"));
    await waitFor(() => expect(activeTab()).toBe("Stats"));
    expect(adjustments(bridge).map((c) => (c.args?.adjustment as { prizeAmount: number }).prizeAmount)).toEqual([100]);
  });

  it("stays with the edit when Save & switch fails", async () => {
    const bridge = await openAdjustWithEdit(
      installFakeBridge({
        adjust_tournament: () => {
          throw new Error("database is locked");
        },
      }),
    );
    fireEvent.click(tab("Import"));
    fireEvent.click(button("Save & switch"));
    await screen.findByText("Save failed");
    await act(async () => new Promise<void>((done) => setTimeout(done, 0)));
    expect([activeTab(), prize().value]).toEqual(["Adjust", "100"]);
    expect(adjustments(bridge)).toHaveLength(1);
  });

  it("switches at once without unsaved edits, and the Adjust tab itself never asks", async () => {
    await openAdjustWithEdit(installFakeBridge());
    fireEvent.click(tab("Adjust"));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.change(prize(), { target: { value: "0" } });
    fireEvent.click(tab("Archive"));
    await waitFor(() => expect(activeTab()).toBe("Archive"));
  });
});

describe("closing the window", () => {
  // What the page answered the host's close requests, in order.
  const windowAnswers = (bridge: FakeBridge) =>
    bridge.calls.filter((c) => c.command.startsWith("plugin:window|")).map((c) => c.command.slice("plugin:window|".length));
  const requestClose = async (bridge: FakeBridge) => {
    await waitFor(() => expect(bridge.listenerCount("close-requested")).toBe(1));
    act(() => bridge.emit("close-requested", null));
  };

  it("holds the close and asks; Cancel keeps the edit open, Discard & close closes without writing", async () => {
    const bridge = await openAdjustWithEdit(installFakeBridge());
    await requestClose(bridge);
    expect(windowAnswers(bridge)).toEqual(["prevent_close"]);
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("What would you like to do before closing?");
    expect([...dialog.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "Save & close",
      "Discard & close",
      "Cancel",
    ]);
    fireEvent.click(button("Cancel"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect([activeTab(), prize().value, windowAnswers(bridge)]).toEqual(["Adjust", "100", ["prevent_close"]]);

    await requestClose(bridge);
    fireEvent.click(button("Discard & close"));
    await waitFor(() => expect(windowAnswers(bridge)).toEqual(["prevent_close", "prevent_close", "destroy"]));
    expect(adjustments(bridge)).toEqual([]);
  });

  it("Save & close writes the edit, then closes", async () => {
    const bridge = await openAdjustWithEdit(installFakeBridge());
    await requestClose(bridge);
    fireEvent.click(button("Save & close"));
    await waitFor(() => expect(windowAnswers(bridge)).toEqual(["prevent_close", "destroy"]));
    const order = bridge.calls.map((c) => c.command).filter((c) => c === "adjust_tournament" || c === "plugin:window|destroy");
    expect(order).toEqual(["adjust_tournament", "plugin:window|destroy"]);
    expect(adjustments(bridge).map((c) => (c.args?.adjustment as { prizeAmount: number }).prizeAmount)).toEqual([100]);
  });

  it("stays open with the edit when Save & close fails", async () => {
    const bridge = await openAdjustWithEdit(
      installFakeBridge({
        adjust_tournament: () => {
          throw new Error("database is locked");
        },
      }),
    );
    await requestClose(bridge);
    fireEvent.click(button("Save & close"));
    await screen.findByText("Save failed");
    await act(async () => new Promise<void>((done) => setTimeout(done, 0)));
    expect([prize().value, windowAnswers(bridge)]).toEqual(["100", ["prevent_close"]]);
  });

  it("closes at once without unsaved edits, in Adjust and in any other view", async () => {
    const bridge = await openAdjustWithEdit(installFakeBridge());
    fireEvent.change(prize(), { target: { value: "0" } });
    expect(document.querySelector(".dirty-dot")).toBeNull();
    await requestClose(bridge);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(windowAnswers(bridge)).toEqual(["destroy"]);

    fireEvent.click(tab("Live"));
    await waitFor(() => expect(activeTab()).toBe("Live"));
    act(() => bridge.emit("close-requested", null));
    expect(windowAnswers(bridge)).toEqual(["destroy", "destroy"]);
  });
});
