import type { ChipPoint } from "../backend/types";

export type StackTrend = "up" | "down" | "flat";

/** The direction of the last step of a chip history, in big blinds. */
export function stackTrend(history: readonly Pick<ChipPoint, "bb">[] | null | undefined): StackTrend {
  if (!history || history.length < 2) return "flat";
  const last = history[history.length - 1].bb ?? 0;
  const before = history[history.length - 2].bb ?? 0;
  if (last > before) return "up";
  if (last < before) return "down";
  return "flat";
}
