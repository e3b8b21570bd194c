import { useRef, useState } from "react";
import { RefreshCw, Trash2 } from "lucide-react";
import { ModalFrame } from "./ModalFrame";

interface Props {
  titleId: string;
  title: string;
  /** The header's close button's title. */
  closeTitle: string;
  /** The bold line above the text. */
  lead: string;
  text: string;
  /** The caption over the field, e.g. "Type CLEAR DATA to confirm". */
  prompt: string;
  placeholder: string;
  /** Whether the typed text gives the confirmation. */
  accepts: (typed: string) => boolean;
  cancelLabel: string;
  confirmLabel: string;
  busy: boolean;
  /** What Escape does; without it Escape does nothing. */
  onEscape?: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}

/**
 * A deletion behind a typed confirmation: the field, empty each time the
 * dialog opens, takes the focus, and the danger button is enabled only while
 * the typed text is accepted and nothing is under way.
 */
export function TypedConfirmDialog(props: Props) {
  const { busy, onCancel } = props;
  const [typed, setTyped] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);

  return (
    <ModalFrame
      titleId={props.titleId}
      title={props.title}
      tone="danger-header"
      onBackdrop={onCancel}
      onEscape={props.onEscape}
      initialFocus={inputRef}
      close={{ title: props.closeTitle, onClick: onCancel, disabled: busy }}
    >
      <div className="clear-confirm-body">
        <span className="clear-confirm-icon">
          <Trash2 size={22} />
        </span>
        <div>
          <strong>{props.lead}</strong>
          <p>{props.text}</p>
          <label>
            <span>{props.prompt}</span>
            <input ref={inputRef} value={typed} placeholder={props.placeholder} onChange={(event) => setTyped(event.target.value)} />
          </label>
        </div>
      </div>
      <div className="clear-confirm-actions">
        <button type="button" className="btn-zine" onClick={onCancel} disabled={busy}>
          {props.cancelLabel}
        </button>
        <button type="button" className="btn-zine danger active" onClick={props.onConfirm} disabled={busy || !props.accepts(typed)}>
          {busy ? <RefreshCw size={15} className="spin" /> : <Trash2 size={15} />}
          {props.confirmLabel}
        </button>
      </div>
    </ModalFrame>
  );
}
