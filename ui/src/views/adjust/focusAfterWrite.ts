/** The control that last had the focus in the view, and whether it was in the editor. */
export interface LastFocus {
  element: HTMLElement;
  inEditor: boolean;
}

function canTakeFocus(element: HTMLElement, root: HTMLElement): boolean {
  if (!element.isConnected || !root.contains(element)) return false;
  if (element.closest('[role="dialog"]') != null) return false;
  return !(element as HTMLButtonElement).disabled;
}

/**
 * Where the focus goes when a write is over and has dropped it out of the
 * view (its button was disabled while it ran, or went with the bulk bar,
 * the notice or a dialog): back to that control when it can take it; else,
 * for a write started in the editor, to its Save & Next, which Enter
 * presses; else to the selected row. From each the arrow keys move along
 * the list.
 */
export function focusAfterWrite(root: HTMLElement, last: LastFocus | null): HTMLElement | null {
  if (last != null && canTakeFocus(last.element, root)) return last.element;
  const saveNext = root.querySelector<HTMLButtonElement>(".adjustment-save-actions .btn-zine.active:not([disabled])");
  const row = root.querySelector<HTMLElement>('.adjustment-table tbody tr[aria-selected="true"]');
  return (last?.inEditor ? (saveNext ?? row) : (row ?? saveNext)) ?? null;
}
