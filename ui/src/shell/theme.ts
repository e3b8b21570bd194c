export type Theme = "light" | "dark" | "vaporwave";

export const THEME_STORAGE_KEY = "theme-mode";

const cycle: Record<Theme, Theme> = { light: "dark", dark: "vaporwave", vaporwave: "light" };

export function nextTheme(theme: Theme): Theme {
  return cycle[theme];
}

// Only the exact stored words count; anything else starts light.
export function readStoredTheme(): Theme {
  let stored: string | null;
  try {
    stored = window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    stored = null;
  }
  return stored === "dark" || stored === "vaporwave" ? stored : "light";
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // storage can be full or disabled; the attribute alone still themes the page
  }
}
