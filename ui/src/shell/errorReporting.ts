import { backendClient } from "../backend/client";

type Log = (level: string, source: string, message: string, details: string) => Promise<unknown>;

const defaultLog: Log = (level, source, message, details) =>
  backendClient.logClientError(level, source, message, details);

// A failed report is dropped: reporting it would only raise another one.
export function reportClientError(source: string, message: string, details: string, log: Log = defaultLog): void {
  try {
    void log("error", source, message, details).catch(() => undefined);
  } catch {
    // the same: never let a report raise a further error
  }
}

export function installGlobalErrorHandlers(target: Window = window, log: Log = defaultLog): void {
  target.addEventListener("error", (event: ErrorEvent) => {
    const error = event.error as { stack?: unknown } | null | undefined;
    const stack = error && typeof error.stack === "string" ? error.stack : "";
    const where = `${event.filename}:${event.lineno}:${event.colno}`;
    reportClientError("window-error", event.message || "Unhandled window error", `${where}\n${stack}`, log);
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    const error = reason instanceof Error ? reason : new Error(String(reason));
    reportClientError(
      "unhandled-rejection",
      error.message || "Unhandled promise rejection",
      error.stack || String(reason),
      log,
    );
  });
}
