import { Check, TriangleAlert } from "lucide-react";
import { ModalFrame } from "../../components/ModalFrame";

interface Props {
  busy: boolean;
  /** The window's close waits, not a switch. */
  closing?: boolean;
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function UnsavedChangesDialog({ busy, closing = false, onSave, onDiscard, onCancel }: Props) {
  return (
    <ModalFrame titleId="unsaved-changes-title" title="Unsaved changes" onBackdrop={onCancel}>
      <div className="clear-confirm-body">
        <span className="clear-confirm-icon">
          <TriangleAlert size={22} />
        </span>
        <p>You have unsaved edits on this tournament. What would you like to do before {closing ? "closing" : "switching"}?</p>
      </div>
      <div className="clear-confirm-actions">
        <button type="button" className="btn-zine active" onClick={onSave} disabled={busy}>
          <Check size={15} />
          {closing ? "Save & close" : "Save & switch"}
        </button>
        <button type="button" className="btn-zine" onClick={onDiscard}>
          {closing ? "Discard & close" : "Discard & switch"}
        </button>
        <button type="button" className="btn-zine" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </ModalFrame>
  );
}
