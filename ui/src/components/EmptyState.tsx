import type { ReactNode } from "react";

export interface EmptyStateProps {
  children: ReactNode;
  compact?: boolean;
}

export function EmptyState({ children, compact = false }: EmptyStateProps) {
  return <div className={compact ? "empty-dashed compact-empty" : "empty-dashed"}>{children}</div>;
}
