// The desktop host injects one object into the top frame before any page
// script runs. Its presence is what tells the desktop window from an
// ordinary browser (where the page answers from the preview sample data).

export const BRIDGE_GLOBAL = "__CHIPLORE_BRIDGE__";

export interface HostBridge {
  invoke(command: string, args?: object, options?: object): Promise<unknown>;
  registerCallback(fn: (value: unknown) => void, once: boolean): number;
  unregisterListener(event: string, eventId: number): void;
  /** The answer to a command the host asked for as the page began to load; once, then undefined. */
  takePrefetched?(command: string): Promise<unknown> | undefined;
}

export function hostBridge(): HostBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const bridge = (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL];
  return bridge && typeof bridge === "object" ? (bridge as HostBridge) : undefined;
}

// Looked up on every call: the host may inject the object after a test or a
// hot reload has already loaded this module.
export function isDesktopShell(): boolean {
  return hostBridge() !== undefined;
}
