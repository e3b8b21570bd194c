import type { ReactNode } from "react";
import { X } from "lucide-react";

interface CloseButton {
  title: string;
  onClick: () => void;
  disabled: boolean;
}

interface Props {
  titleId: string;
  title: string;
  role?: "dialog" | "alertdialog";
  /** The header's variant class, e.g. "danger-header". */
  tone?: string;
  onBackdrop: () => void;
  close?: CloseButton;
  children: ReactNode;
}

/** The backdrop, card and titled header every confirmation dialog shares. */
export function ModalFrame({ titleId, title, role = "dialog", tone, onBackdrop, close, children }: Props) {
  return (
    <div className="modal-backdrop" onClick={onBackdrop}>
      <div
        className="modal-card retro-card clear-confirm-modal"
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        onClick={(event) => event.stopPropagation()}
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
