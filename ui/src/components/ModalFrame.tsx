import { useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode, type RefObject } from "react";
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
  /** What Escape does; without it Escape does nothing (it still reaches nothing behind). */
  onEscape?: () => void;
  /** The element that takes the focus when the dialog opens; else its first control. */
  initialFocus?: RefObject<HTMLElement | null>;
  close?: CloseButton;
  children: ReactNode;
}

const focusable = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// The open dialogs' cards, the last on top: a dialog can open over another
// (the window's close asks while Remove is open), and only the top one holds
// the keyboard.
const openCards: HTMLElement[] = [];

function controlsOf(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(focusable)];
}

/**
 * The backdrop, card and titled header every dialog shares. While it is open
 * it holds the keyboard: the focus moves in, Tab and Shift+Tab go round its
 * controls, Escape does `onEscape`, no key reaches what lies behind, and the
 * focus goes back where it was when it closes.
 */
export function ModalFrame({ titleId, title, role = "dialog", tone, onBackdrop, onEscape, initialFocus, close, children }: Props) {
  const cardRef = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;

  // A layout effect: it sees the focus where the opener left it, before any
  // effect of the dialog's content moves it.
  useLayoutEffect(() => {
    const card = cardRef.current;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (card != null) {
      (initialFocus?.current ?? controlsOf(card)[0] ?? card).focus({ preventScroll: true });
      // A control that cannot take the focus (disabled while busy) leaves it to the card.
      if (!card.contains(document.activeElement)) card.focus({ preventScroll: true });
    }
    // Keys aimed at anything outside the card (the focus can land on the
    // page when a click on the card's text or the backdrop drops it) are
    // stopped before any handler of the page sees them.
    if (card != null) openCards.push(card);
    const onKey = (event: KeyboardEvent) => {
      if (card == null || openCards.at(-1) !== card) return;
      if (event.target instanceof Node && card.contains(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") escape.current?.();
      else if (event.key === "Tab") (controlsOf(card)[0] ?? card).focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      if (card != null) openCards.splice(openCards.indexOf(card), 1);
      if (opener != null && opener.isConnected) opener.focus({ preventScroll: true });
    };
    // Once per opening: a later render keeps the focus where the user moved it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Keys inside the card are the dialog's own: they go no further out.
  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      escape.current?.();
    } else if (event.key === "Tab") {
      const controls = controlsOf(event.currentTarget);
      if (controls.length === 0) {
        event.preventDefault();
        return;
      }
      const at = controls.indexOf(document.activeElement as HTMLElement);
      const last = controls.length - 1;
      if (event.shiftKey ? at <= 0 : at === last || at < 0) {
        event.preventDefault();
        controls[event.shiftKey ? last : 0].focus();
      }
    }
  };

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
