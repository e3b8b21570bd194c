import { invokeCommand, subscribe, type Unsubscribe } from "./invoke";

// A close of the window (its title bar's button) asks the page first while
// the page listens. The page answers at once, within the host's two
// seconds: it holds the close while it asks the user, or closes the window.

export const CLOSE_REQUESTED_EVENT = "close-requested";

/** Closes the window now; the program ends as on any close. */
export function closeWindow(): Promise<void> {
  return invokeCommand<void>("plugin:window|destroy");
}

/**
 * Listens for the window's close. `holds` decides on each request: true
 * keeps the window open (the page asks the user, and calls closeWindow
 * after the answer); false lets it close at once.
 */
export function onCloseRequested(holds: () => boolean): Promise<Unsubscribe> {
  return subscribe(CLOSE_REQUESTED_EVENT, () => {
    // Failures stay unhandled on purpose: the global handler reports them,
    // and the host closes the window when no answer comes.
    if (holds()) void invokeCommand("plugin:window|prevent_close");
    else void closeWindow();
  });
}
