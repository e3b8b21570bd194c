import { useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { useModalKeys, type ModalKeys } from "./modalKeys";

interface CloseButton {
  title: string;
  onClick: () => void;
  disabled: boolean;
}

interface Props extends ModalKeys {
  titleId: string;
  title: string;
  role?: "dialog" | "alertdialog";
  /** The header's variant class, e.g. "danger-header". */
  tone?: string;
  onBackdrop: () => void;
  close?: CloseButton;
  children: ReactNode;
}

/**
 * The backdrop, card and titled header every confirmation dialog shares.
 * While it is open it holds the keyboard (`useModalKeys`).
 */
export function ModalFrame({ titleId, title, role = "dialog", tone, onBackdrop, onEscape, initialFocus, close, children }: Props) {
  const cardRef = useRef<HTMLDivElement>(null);
  const onKeyDown = useModalKeys(cardRef, { onEscape, initialFocus });

  return (
    <div className="modal-backdrop" onClick={onBackdrop}>
      <div
        ref={cardRef}
        className="modal-card retro-card clear-confirm-modal"
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        <div className={tone ? `retro-card-header ${tone}` : "retro-card-header"}>
          <span id={titleId}>{title}</span>
          {close ? (
            <button
              type="button"
              className="btn-zine icon-only compact"
              title={close.title}
              onClick={close.onClick}
              disabled={close.disabled}
            >
              <X size={16} />
            </button>
          ) : null}
        </div>
        {children}
      </div>
    </div>
  );
}
