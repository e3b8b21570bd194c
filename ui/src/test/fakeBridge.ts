import { BRIDGE_GLOBAL, type HostBridge } from "../backend/bridge";

export interface FakeBridge extends HostBridge {
  calls: Array<{ command: string; args: Record<string, unknown> | undefined }>;
  removed: Array<{ event: string; eventId: number }>;
  /** Answers for commands; a function gets the arguments. Unknown commands resolve null. */
  answers: Record<string, unknown>;
  emit(event: string, payload: unknown): void;
  listenerCount(event?: string): number;
}

// A stand-in for the host's page-side object, with the same event protocol:
// listen answers an event id and the host calls the registered callback with
// {event, id, payload}.
export function installFakeBridge(answers: Record<string, unknown> = {}): FakeBridge {
  const callbacks = new Map<number, (value: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const bridge: FakeBridge = {
    calls: [],
    removed: [],
    answers,
    invoke(command, args) {
      const record = args as Record<string, unknown> | undefined;
      bridge.calls.push({ command, args: record });
      if (command === "plugin:event|listen") {
        const id = nextId++;
        listeners.set(id, { event: String(record?.event), handler: Number(record?.handler) });
        return Promise.resolve(id);
      }
      if (command === "plugin:event|unlisten") {
        listeners.delete(Number(record?.eventId));
        return Promise.resolve(null);
      }
      const answer = bridge.answers[command];
      if (typeof answer === "function") {
        try {
          return Promise.resolve((answer as (a: unknown) => unknown)(record));
        } catch (error) {
          return Promise.reject(error);
        }
      }
      return Promise.resolve(answer ?? null);
    },
    registerCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterListener(event, eventId) {
      bridge.removed.push({ event, eventId });
    },
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => event === undefined || l.event === event).length;
    },
  };
  (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL] = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  delete (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL];
}
