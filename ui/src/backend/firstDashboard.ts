import { hostBridge, isDesktopShell } from "./bridge";
import { backendClient } from "./client";
import type { DashboardSnapshot } from "./types";

// In the desktop window the first dashboard is asked for before React starts:
// by the host's bridge as the page begins to load (its answer taken here), or
// else as soon as the page's script runs. The shell takes that answer for its
// first load. Outside the window the preview data is made on demand.
let first: Promise<DashboardSnapshot> | null = null;
// The answer, once it has arrived and while nobody has taken it.
let arrived: DashboardSnapshot | null = null;

export function requestFirstDashboard(): void {
  if (first != null || !isDesktopShell()) return;
  const early = hostBridge()?.takePrefetched?.("get_dashboard") as Promise<DashboardSnapshot> | undefined;
  const asked = early ?? backendClient.getDashboard();
  first = asked;
  asked.then(
    (snapshot) => {
      if (first === asked) arrived = snapshot;
    },
    // The shell reports a failure when it takes the answer; until then it is
    // not an unhandled rejection.
    () => undefined,
  );
}

// The early answer once, for the shell's first load; null afterwards.
export function takeFirstDashboard(): Promise<DashboardSnapshot> | null {
  const taken = first;
  first = null;
  arrived = null;
  return taken;
}

// The early answer if it has already arrived and nobody has taken it, so that
// the shell's first render can draw the dashboard instead of a loading text.
// Only a look: the shell takes it (above) once it has mounted.
export function arrivedFirstDashboard(): DashboardSnapshot | null {
  return arrived;
}
