import { useSyncExternalStore } from "react";

export interface ChartTheme {
  background: string;
  surface: string;
  surfaceInner: string;
  ink: string;
  muted: string;
  border: string;
  borderSubtle: string;
  profit: string;
  loss: string;
  bounty: string;
  fontMono: string;
}

const tokenProperties: Record<keyof ChartTheme, string> = {
  background: "--c-bg-main",
  surface: "--c-surface",
  surfaceInner: "--c-surface-inner",
  ink: "--c-ink",
  muted: "--c-muted",
  border: "--c-border",
  borderSubtle: "--c-border-subtle",
  profit: "--c-profit",
  loss: "--c-loss",
  bounty: "--c-bounty",
  fontMono: "--font-mono",
};

// The light theme's values, used before the style sheet is readable and outside a window.
export const defaultChartTheme: Readonly<ChartTheme> = Object.freeze({
  background: "#fff8ea",
  surface: "#fffdf7",
  surfaceInner: "#ffffff",
  ink: "#2a2018",
  muted: "#7f6b57",
  border: "#000000",
  borderSubtle: "#000000",
  profit: "#1ca8a2",
  loss: "#ff5e5b",
  bounty: "#ffb648",
  fontMono: "ui-monospace, SFMono-Regular, Consolas, monospace",
});

/** Reads the eleven chart tokens from the root element's computed style. */
export function chartTheme(): ChartTheme {
  if (typeof window === "undefined" || typeof document === "undefined") return { ...defaultChartTheme };
  const style = window.getComputedStyle(document.documentElement);
  const theme = { ...defaultChartTheme };
  for (const key of Object.keys(tokenProperties) as (keyof ChartTheme)[]) {
    const value = style.getPropertyValue(tokenProperties[key]).trim();
    if (value) theme[key] = value;
  }
  return theme;
}

let current: Readonly<ChartTheme> = defaultChartTheme;
let observing = false;
const listeners = new Set<() => void>();

function startObserving(): void {
  if (observing || typeof window === "undefined" || typeof document === "undefined") return;
  observing = true;
  current = chartTheme();
  if (typeof MutationObserver === "undefined") return;
  // Lives for the rest of the page: the theme switch only ever touches "data-theme".
  new MutationObserver(() => {
    current = chartTheme();
    for (const listener of [...listeners]) listener();
  }).observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
}

export function subscribeChartTheme(listener: () => void): () => void {
  startObserving();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function currentChartTheme(): Readonly<ChartTheme> {
  startObserving();
  return current;
}

export function useChartTheme(): Readonly<ChartTheme> {
  return useSyncExternalStore(subscribeChartTheme, currentChartTheme, () => defaultChartTheme);
}

const tokenColours: Record<string, keyof ChartTheme> = {
  "var(--c-profit)": "profit",
  "var(--c-loss)": "loss",
  "var(--c-bounty)": "bounty",
  "var(--c-ink)": "ink",
  "var(--c-muted)": "muted",
  "var(--c-border)": "border",
  "var(--c-border-subtle)": "borderSubtle",
};

/** Canvas drawing cannot resolve CSS variables, so the token forms views use become real colours. */
export function resolveColour(colour: string, theme: Readonly<ChartTheme>): string {
  const token = tokenColours[colour.trim()];
  return token ? theme[token] : colour;
}

export function colourWithAlpha(colour: string, alpha: number): string {
  const text = colour.trim();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text);
  if (hex) {
    let digits = hex[1];
    if (digits.length === 3) digits = digits.split("").map((d) => d + d).join("");
    const r = parseInt(digits.slice(0, 2), 16);
    const g = parseInt(digits.slice(2, 4), 16);
    const b = parseInt(digits.slice(4, 6), 16);
    return `rgba(${r}, ${g}, ${b}, ${alpha})`;
  }
  const functional = /^rgba?\(([^)]*)\)$/i.exec(text);
  if (functional) {
    const parts = functional[1].split(/[\s,/]+/).filter(Boolean);
    if (parts.length >= 3) return `rgba(${parts[0]}, ${parts[1]}, ${parts[2]}, ${alpha})`;
  }
  return colour;
}
