import { Undo2, X } from "lucide-react";

interface Props {
  label: string;
  busy: boolean;
  onUndo: () => void;
  onDismiss: () => void;
}

export function UndoToast({ label, busy, onUndo, onDismiss }: Props) {
  return (
    <div className="adjustment-undo-toast" role="status">
      <span>{label}</span>
      <button type="button" className="btn-zine compact" onClick={onUndo} disabled={busy}>
        <Undo2 size={15} />
        Undo
      </button>
      <button type="button" className="btn-zine icon-only compact adjustment-undo-dismiss" aria-label="Dismiss" onClick={onDismiss}>
        <X size={15} />
      </button>
    </div>
  );
}
