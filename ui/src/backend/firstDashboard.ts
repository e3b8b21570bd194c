import { isDesktopShell } from "./bridge";
import { backendClient } from "./client";
import type { DashboardSnapshot } from "./types";

// In the desktop window the first dashboard is asked for as soon as the
// page's script runs, so the back end builds it while React starts; the
// shell takes that answer for its first load. Outside the window the
// preview data is made on demand, as before.
let first: Promise<DashboardSnapshot> | null = null;

export function requestFirstDashboard(): void {
  if (first != null || !isDesktopShell()) return;
  first = backendClient.getDashboard();
  // The shell reports a failure when it takes the answer; until then it is
  // not an unhandled rejection.
  first.catch(() => undefined);
}

// The early answer once, for the shell's first load; null afterwards.
export function takeFirstDashboard(): Promise<DashboardSnapshot> | null {
  const taken = first;
  first = null;
  return taken;
}
