import type { DashboardSnapshot, ImportProgress } from "../backend/types";
import type { ViewId } from "../format/defaults";

// What the shell hands its views. Live and Archive read only the snapshot.
export interface SnapshotViewProps {
  snapshot: DashboardSnapshot;
}

export interface StatsViewProps extends SnapshotViewProps {
  onRefresh: () => Promise<void>;
}

/** Where the shell leaves a view for: another view, or the window's close. */
export type LeaveTarget = ViewId | "close";

/** Asked before the shell leaves a view for next; true holds the switch back. */
export type LeaveGuard = (next: LeaveTarget) => boolean;

export interface AdjustViewProps extends SnapshotViewProps {
  onRefresh: () => Promise<void>;
  onError: (message: string | null) => void;
  /** Sets (or, with null, drops) the shell's guard on leaving this view. */
  onGuardLeave?: (guard: LeaveGuard | null) => void;
  /** Opens another view (or closes the window) without asking the guard again. */
  onLeave?: (next: LeaveTarget) => void;
}

export interface ImportViewProps extends SnapshotViewProps {
  progress: ImportProgress | null;
  onProgress: (progress: ImportProgress) => void;
  onRefresh: () => Promise<void>;
  onError: (message: string | null) => void;
}
