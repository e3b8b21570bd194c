import { useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";

const focusable = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// The open dialogs, the last on top: a dialog can open over another (the
// window's close asks while Remove is open), and only the top one holds the
// keyboard.
const openDialogs: HTMLElement[] = [];

function controlsOf(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(focusable)];
}

export interface ModalKeys {
  /** What Escape does; without it Escape does nothing (it still reaches nothing behind). */
  onEscape?: () => void;
  /** The element that takes the focus when the dialog opens; else its first control. */
  initialFocus?: RefObject<HTMLElement | null>;
}

/**
 * Makes the element of `dialogRef` hold the keyboard while it is mounted:
 * the focus moves in, Tab and Shift+Tab go round its controls, Escape does
 * `onEscape`, no key reaches what lies behind, and the focus goes back where
 * it was when it goes away. The returned handler is the dialog element's
 * onKeyDown.
 */
export function useModalKeys(dialogRef: RefObject<HTMLElement | null>, { onEscape, initialFocus }: ModalKeys) {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  // A layout effect: it sees the focus where the opener left it, before any
  // effect of the dialog's content moves it.
  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (dialog != null) {
      (initialFocus?.current ?? controlsOf(dialog)[0] ?? dialog).focus({ preventScroll: true });
      // A control that cannot take the focus (disabled while busy) leaves it to the dialog.
      if (!dialog.contains(document.activeElement)) dialog.focus({ preventScroll: true });
    }
    // Keys aimed at anything outside the dialog (the focus can land on the
    // page when a click on the dialog's text or the backdrop drops it) are
    // stopped before any handler of the page sees them.
    if (dialog != null) openDialogs.push(dialog);
    const onKey = (event: KeyboardEvent) => {
      if (dialog == null || openDialogs.at(-1) !== dialog) return;
      if (event.target instanceof Node && dialog.contains(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") escape.current?.();
      else if (event.key === "Tab") (controlsOf(dialog)[0] ?? dialog).focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      if (dialog != null) openDialogs.splice(openDialogs.indexOf(dialog), 1);
      if (opener != null && opener.isConnected) opener.focus({ preventScroll: true });
    };
    // Once per opening: a later render keeps the focus where the user moved it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Keys inside the dialog are its own: they go no further out.
  return (event: ReactKeyboardEvent<HTMLElement>) => {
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
}
