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
