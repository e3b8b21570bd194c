import { Check, TriangleAlert } from "lucide-react";

interface Props {
  busy: boolean;
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function UnsavedChangesDialog({ busy, onSave, onDiscard, onCancel }: Props) {
  return (
    <div className="modal-backdrop" onClick={onCancel}>
      <div
        className="modal-card retro-card clear-confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="unsaved-changes-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="retro-card-header">
          <span id="unsaved-changes-title">Unsaved changes</span>
        </div>
        <div className="clear-confirm-body">
          <span className="clear-confirm-icon">
            <TriangleAlert size={22} />
          </span>
          <p>You have unsaved edits on this tournament. What would you like to do before switching?</p>
        </div>
        <div className="clear-confirm-actions">
          <button type="button" className="btn-zine active" onClick={onSave} disabled={busy}>
            <Check size={15} />
            Save &amp; switch
          </button>
          <button type="button" className="btn-zine" onClick={onDiscard}>
            Discard &amp; switch
          </button>
          <button type="button" className="btn-zine" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
