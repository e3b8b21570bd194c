import { Maximize2 } from "lucide-react";
import type { ReactNode } from "react";

export interface ChartCardProps {
  title: string;
  dot?: "profit" | "bounty";
  onExpand: () => void;
  children: ReactNode;
}

export function ChartCard({ title, dot, onExpand, children }: ChartCardProps) {
  return (
    <div className="retro-card">
      <div className="retro-card-header">
        <span className="graph-title">
          {title}
          {dot ? <span className={`browser-dot ${dot}`} /> : null}
        </span>
        <button type="button" className="chart-action" title={`Expand ${title}`} aria-label={`Expand ${title}`} onClick={onExpand}>
          <Maximize2 size={14} />
        </button>
      </div>
      <div className="graph-body">{children}</div>
    </div>
  );
}
