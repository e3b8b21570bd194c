import { useRef } from "react";
import { RefreshCw, TriangleAlert } from "lucide-react";
import { confirmTitleId } from "./importRules";
import { ModalFrame } from "../../components/ModalFrame";

interface Props {
  title: string;
  body: string;
  confirmLabel: string;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** The Import view's warning confirmation: Cancel takes the focus, Escape cancels unless busy. */
export function ConfirmDialog({ title, body, confirmLabel, busy, onCancel, onConfirm }: Props) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const titleId = confirmTitleId(title);
  return (
    <ModalFrame
      titleId={titleId}
      title={title}
      role="alertdialog"
      tone="warning-header"
      onBackdrop={() => {
        if (!busy) onCancel();
      }}
      onEscape={() => {
        if (!busy) onCancel();
      }}
      initialFocus={cancelRef}
      close={{ title: "Cancel", onClick: onCancel, disabled: busy }}
    >
      <div className="clear-confirm-body action-confirm-body">
        <span className="action-confirm-icon">
          <TriangleAlert size={22} />
        </span>
        <p>{body}</p>
      </div>
      <div className="clear-confirm-actions">
        <button ref={cancelRef} type="button" className="btn-zine" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="button" className="btn-zine active" onClick={onConfirm} disabled={busy}>
          {busy ? <RefreshCw size={15} className="spin" /> : null}
          {confirmLabel}
        </button>
      </div>
    </ModalFrame>
  );
}
