import { Settings } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useTransition } from "react";
import { isDesktopShell } from "../backend/bridge";
import { backendClient } from "../backend/client";
import { arrivedFirstDashboard, takeFirstDashboard } from "../backend/firstDashboard";
import { subscribe, type Unsubscribe } from "../backend/invoke";
import { closeWindow, onCloseRequested } from "../backend/windowClose";
import type { DashboardSnapshot, ImportProgress } from "../backend/types";
import { EmptyState } from "../components/EmptyState";
import type { ViewId } from "../format/defaults";
import { getBaseCurrency, getDisplayZone, setBaseCurrency, setDisplayZone } from "../format/settings";
import { AdjustView } from "../views/adjust/AdjustView";
import { ArchiveView } from "../views/archive/ArchiveView";
import { ImportStrip } from "../views/import/ImportStrip";
import { ImportView } from "../views/import/ImportView";
import { LiveView } from "../views/live/LiveView";
import { StatsView } from "../views/stats/StatsView";
import type { LeaveGuard, LeaveTarget } from "../views/types";
import { errorText } from "./errorText";
import { initialView } from "./query";
import { setupState } from "./setup";
import { applyTheme, readStoredTheme, type Theme } from "./theme";
import { TopNav } from "./TopNav";

// The formatting helpers must see the snapshot's zone and currency before
// any view formats a figure of it.
function applyDisplaySettings(snapshot: DashboardSnapshot | null) {
  const zone = snapshot?.config.timezone;
  const currency = snapshot?.config.baseCurrency;
  setDisplayZone(zone);
  setBaseCurrency(currency);
  return `${getDisplayZone() ?? ""}|${getBaseCurrency()}`;
}

export function AppShell() {
  const [view, setView] = useState<ViewId>(initialView);
  // A first dashboard that arrived before the shell mounted is drawn at once.
  const [arrivedFirst] = useState(arrivedFirstDashboard);
  const [snapshot, setSnapshot] = useState<DashboardSnapshot | null>(arrivedFirst);
  const [loading, setLoading] = useState(arrivedFirst === null);
  const [error, setErrorState] = useState<string | null>(null);
  // Each report of an error (or of its end) bumps this, so a dashboard reload
  // that finishes late clears only the error it started under.
  const errorReports = useRef(0);
  const setError = useCallback((next: string | null) => {
    errorReports.current += 1;
    setErrorState(next);
  }, []);
  const [theme, setTheme] = useState<Theme>(readStoredTheme);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [switchedToSetup, setSwitchedToSetup] = useState(false);
  const [, startTransition] = useTransition();

  useLayoutEffect(() => applyTheme(theme), [theme]);

  const reloadDashboard = useCallback((): Promise<void> => {
    const reportsAtStart = errorReports.current;
    return (takeFirstDashboard() ?? backendClient.getDashboard())
      .then(
        (next) => {
          setSnapshot(next);
          if (errorReports.current === reportsAtStart) setError(null);
        },
        (reason: unknown) => setError(errorText(reason)),
      )
      .finally(() => setLoading(false));
  }, [setError]);

  // The view on screen may hold a switch back, or the window's close: the
  // Adjust view first asks what to do with unsaved edits, then opens the
  // other view or closes the window itself.
  const leaveGuard = useRef<LeaveGuard | null>(null);
  const guardLeave = useCallback((guard: LeaveGuard | null) => {
    leaveGuard.current = guard;
  }, []);

  useEffect(() => {
    let mounted = true;
    const unsubscribes: Unsubscribe[] = [];
    // A subscription that completes after the shell is gone is dropped at once.
    const keep = (unsubscribe: Unsubscribe) => {
      if (mounted) unsubscribes.push(unsubscribe);
      else unsubscribe();
    };

    if (arrivedFirst) takeFirstDashboard();
    else void reloadDashboard();
    backendClient.getImportProgress().then(
      (next) => {
        if (mounted) setProgress(next);
      },
      () => undefined,
    );
    if (isDesktopShell()) {
      // Failures stay unhandled on purpose: the global handler reports them.
      void subscribe("data-updated", () => void reloadDashboard()).then(keep);
      void subscribe<ImportProgress>("import-progress", (event) => {
        setProgress(event.payload);
        if (!event.payload.running) void reloadDashboard();
      }).then(keep);
      void onCloseRequested(() => leaveGuard.current?.("close") === true).then(keep);
    }
    return () => {
      mounted = false;
      for (const unsubscribe of unsubscribes.splice(0)) unsubscribe();
    };
  }, [reloadDashboard, arrivedFirst]);

  const setup = snapshot ? setupState(snapshot.config) : null;

  // Decided while rendering, so React renders the shell again at once with
  // the Import view, and the Live view is never drawn only to be replaced.
  if (setup?.nothingSet && view === "live" && !switchedToSetup) {
    setSwitchedToSetup(true);
    setView("import");
  }

  const openView = useCallback((next: LeaveTarget) => {
    if (next === "close") void closeWindow();
    else startTransition(() => setView(next));
  }, []);
  const selectView = useCallback(
    (next: ViewId) => {
      if (leaveGuard.current?.(next) === true) return;
      openView(next);
    },
    [openView],
  );

  const displayKey = applyDisplaySettings(snapshot);

  // The first dashboard's entry list may come unparsed: the host's window
  // parses it when it is first read. It is read here once the view showing
  // that dashboard has been drawn (two frames on), so the first frames do not
  // wait for it and the first view that lists the entries finds it ready.
  useEffect(() => {
    if (!snapshot) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => snapshot.tournaments.length, 0);
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [snapshot]);

  const content = useMemo(() => {
    if (loading || !snapshot) return <EmptyState>Loading local database...</EmptyState>;
    switch (view) {
      case "live":
        return <LiveView snapshot={snapshot} />;
      case "archive":
        return <ArchiveView snapshot={snapshot} />;
      case "stats":
        return <StatsView snapshot={snapshot} onRefresh={reloadDashboard} />;
      case "adjustments":
        return (
          <AdjustView
            snapshot={snapshot}
            onRefresh={reloadDashboard}
            onError={setError}
            onGuardLeave={guardLeave}
            onLeave={openView}
          />
        );
      case "import":
        return (
          <ImportView
            snapshot={snapshot}
            progress={progress}
            onProgress={setProgress}
            onRefresh={reloadDashboard}
            onError={setError}
          />
        );
    }
    // displayKey: a new zone or currency formats the view anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loading, progress, snapshot, reloadDashboard, setError, view, displayKey, guardLeave, openView]);

  return (
    <div className="app-container">
      <TopNav view={view} onSelectView={selectView} theme={theme} onThemeChange={setTheme} />
      <main className="frame layout-main">
        {setup?.incomplete && view !== "import" ? (
          <div className="setup-strip">
            <Settings size={15} />
            <strong>Complete setup</strong>
            <span>Enter your PokerStars player name and both folders before importing.</span>
            <button type="button" className="btn-zine compact" onClick={() => selectView("import")}>
              Open setup
            </button>
          </div>
        ) : null}
        {progress?.running ? <ImportStrip progress={progress} /> : null}
        {error ? <div className="error-strip">{error}</div> : null}
        {content}
      </main>
    </div>
  );
}
