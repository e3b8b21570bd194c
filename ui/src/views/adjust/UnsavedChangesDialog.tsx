import { useRef } from "react";
import { Check, TriangleAlert } from "lucide-react";
import { ModalFrame } from "../../components/ModalFrame";

/** What the dialog stands before: its two buttons' verb and the end of its question. */
export interface UnsavedChangesWording {
  verb: string;
  before: string;
}

export const switchWording: UnsavedChangesWording = { verb: "switch", before: "switching" };
export const bulkWording: UnsavedChangesWording = { verb: "apply", before: "the bulk change" };
export const closeWording: UnsavedChangesWording = { verb: "close", before: "closing" };

interface Props {
  busy: boolean;
  wording?: UnsavedChangesWording;
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function UnsavedChangesDialog({ busy, wording = switchWording, onSave, onDiscard, onCancel }: Props) {
  const saveRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <ModalFrame
      titleId="unsaved-changes-title"
      title="Unsaved changes"
      onBackdrop={onCancel}
      onEscape={onCancel}
      // Enter at once keeps the edits: the focus starts on Save, or on Cancel while Save is off.
      initialFocus={busy ? cancelRef : saveRef}
    >
      <div className="clear-confirm-body">
        <span className="clear-confirm-icon">
          <TriangleAlert size={22} />
        </span>
        <p>{`You have unsaved edits on this tournament. What would you like to do before ${wording.before}?`}</p>
      </div>
      <div className="clear-confirm-actions">
        <button ref={saveRef} type="button" className="btn-zine active" onClick={onSave} disabled={busy}>
          <Check size={15} />
          {`Save & ${wording.verb}`}
        </button>
        <button type="button" className="btn-zine" onClick={onDiscard}>
          {`Discard & ${wording.verb}`}
        </button>
        <button ref={cancelRef} type="button" className="btn-zine" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </ModalFrame>
  );
}
