import { X } from "lucide-react";
import type { EvPoint } from "../../backend/types";
import { SessionCashFlowGraph, SessionEvGraph } from "../../charts";
import type { LineSeries } from "../../charts/types";

export type ExpandedGraphKind = "cash" | "ev";

export interface ExpandedGraphProps {
  kind: ExpandedGraphKind;
  cashFlow: LineSeries[];
  evPoints: EvPoint[];
  onClose: () => void;
}

/** A graph of the Live view in its large size, over the page. */
export function ExpandedGraph({ kind, cashFlow, evPoints, onClose }: ExpandedGraphProps) {
  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div className="modal-card retro-card graph-modal" onClick={(event) => event.stopPropagation()}>
        <div className="retro-card-header">
          <span>{kind === "cash" ? "Cash Flow Analysis" : "Expected Value (BB)"}</span>
          <button type="button" className="btn-zine icon-only compact" title="Close graph" aria-label="Close graph" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="graph-modal-body">
          {kind === "cash" ? <SessionCashFlowGraph series={cashFlow} large /> : <SessionEvGraph points={evPoints} large />}
        </div>
      </div>
    </div>
  );
}
