import { hostBridge } from "./bridge";

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unsubscribe = () => void;

function requireBridge() {
  const bridge = hostBridge();
  if (!bridge) throw new Error("The desktop bridge is not available in this window.");
  return bridge;
}

// The one place that talks to the host. A missing bridge rejects (it never
// throws synchronously), so callers see every failure the same way.
export function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: object,
): Promise<T> {
  try {
    return requireBridge().invoke(command, args, options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export async function subscribe<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<Unsubscribe> {
  const bridge = requireBridge();
  const handlerId = bridge.registerCallback((value) => handler(value as HostEvent<T>), false);
  const eventId = await invokeCommand<number>("plugin:event|listen", {
    event,
    target: { kind: "Any" },
    handler: handlerId,
  });
  return () => {
    bridge.unregisterListener(event, eventId);
    void invokeCommand("plugin:event|unlisten", { event, eventId });
  };
}

export type DialogOptions = Record<string, unknown>;

export function openDialog(options: DialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|open", { options: Object.freeze(options) });
}

export function saveDialog(options: DialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|save", { options: Object.freeze(options) });
}
