import type { DashboardSnapshot, ImportProgress } from "../backend/types";

// What the shell hands its views. Live and Archive read only the snapshot.
export interface SnapshotViewProps {
  snapshot: DashboardSnapshot;
}

export interface StatsViewProps extends SnapshotViewProps {
  onRefresh: () => Promise<void>;
}

export interface AdjustViewProps extends SnapshotViewProps {
  onRefresh: () => Promise<void>;
  onError: (message: string | null) => void;
}

export interface ImportViewProps extends SnapshotViewProps {
  progress: ImportProgress | null;
  onProgress: (progress: ImportProgress) => void;
  onRefresh: () => Promise<void>;
  onError: (message: string | null) => void;
}
