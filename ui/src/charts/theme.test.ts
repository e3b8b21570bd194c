import { afterEach, describe, expect, it, vi } from "vitest";
import { chartTheme, colourWithAlpha, defaultChartTheme, resolveColour } from "./theme";

describe("colourWithAlpha", () => {
  it.each([
    ["#1ca8a2", 0.2, "rgba(28, 168, 162, 0.2)"],
    ["#fff", 0.55, "rgba(255, 255, 255, 0.55)"],
    ["#ABC", 1, "rgba(170, 187, 204, 1)"],
    ["rgb(10, 20, 30)", 0.8, "rgba(10, 20, 30, 0.8)"],
    ["rgba(10,20,30,.5)", 0.16, "rgba(10, 20, 30, 0.16)"],
    ["#12345", 0.5, "#12345"],
    ["teal", 0.5, "teal"],
  ])("%s at %s", (colour, alpha, result) => {
    expect(colourWithAlpha(colour, alpha)).toBe(result);
  });
});

describe("resolveColour", () => {
  const theme = { ...defaultChartTheme, profit: "#2bd9d0", borderSubtle: "#4a423b" };
  it.each([
    ["var(--c-profit)", "#2bd9d0"],
    ["var(--c-border-subtle)", "#4a423b"],
    ["var(--c-ink)", defaultChartTheme.ink],
    ["#2563eb", "#2563eb"],
    ["var(--c-surface)", "var(--c-surface)"],
  ])("%s", (colour, result) => {
    expect(resolveColour(colour, theme)).toBe(result);
  });
});

describe("theme tokens", () => {
  const style = document.createElement("style");
  afterEach(() => {
    style.remove();
    document.documentElement.removeAttribute("data-theme");
    vi.resetModules();
  });

  it("reads trimmed custom properties and takes defaults for empty ones", () => {
    style.textContent = ':root { --c-ink: #e8e6e3 ; --c-profit: ; --font-mono: "DM Mono", monospace; }';
    document.head.appendChild(style);
    const theme = chartTheme();
    expect(theme.ink).toBe("#e8e6e3");
    expect(theme.profit).toBe(defaultChartTheme.profit);
    expect(theme.fontMono).toBe('"DM Mono", monospace');
  });

  it("re-reads every token and notifies subscribers when data-theme changes", async () => {
    style.textContent = ':root { --c-loss: #ff5e5b; } :root[data-theme="dark"] { --c-loss: #ff6b68; }';
    document.head.appendChild(style);
    const store = await import("./theme");
    const seen: string[] = [];
    const unsubscribe = store.subscribeChartTheme(() => seen.push(store.currentChartTheme().loss));
    expect(store.currentChartTheme().loss).toBe("#ff5e5b");

    document.documentElement.setAttribute("data-theme", "dark");
    await vi.waitFor(() => expect(seen).toEqual(["#ff6b68"]));
    // Other attributes of the root are not watched.
    document.documentElement.setAttribute("class", "theme-swap-busy");
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(seen).toHaveLength(1);
    unsubscribe();
    document.documentElement.removeAttribute("class");
  });
});
