import type { ImportOptions } from "../backend/types";

export type ViewId = "live" | "archive" | "stats" | "adjustments" | "import";

export const navTabs: ReadonlyArray<{ id: ViewId; label: string }> = [
  { id: "live", label: "Live" },
  { id: "archive", label: "Archive" },
  { id: "stats", label: "Stats" },
  { id: "adjustments", label: "Adjust" },
  { id: "import", label: "Import" },
];

export const defaultImportOptions: Readonly<ImportOptions> = Object.freeze({
  range: "30d",
  days: 30,
  startDate: null,
  endDate: null,
});

export const defaultBuyInLevels: readonly number[] = Object.freeze([11, 55, 162, 215, 530, 1050]);
