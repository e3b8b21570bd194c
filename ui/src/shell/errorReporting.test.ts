import { describe, expect, it, vi } from "vitest";
import { installGlobalErrorHandlers } from "./errorReporting";

function handlers() {
  const target = new EventTarget() as unknown as Window;
  const log = vi.fn((..._args: string[]) => Promise.resolve(null));
  installGlobalErrorHandlers(target, log);
  return { target, log };
}

function rejection(reason: unknown) {
  const event = new Event("unhandledrejection") as PromiseRejectionEvent;
  Object.defineProperty(event, "reason", { value: reason });
  return event;
}

describe("global error handlers", () => {
  it("report window errors with place and stack", () => {
    const { target, log } = handlers();
    const error = new Error("bad");
    target.dispatchEvent(
      new ErrorEvent("error", { message: "Uncaught Error: bad", filename: "/assets/index.js", lineno: 3, colno: 9, error }),
    );
    target.dispatchEvent(new ErrorEvent("error", { message: "", filename: "x.js", lineno: 1, colno: 2 }));
    expect(log.mock.calls).toEqual([
      ["error", "window-error", "Uncaught Error: bad", `/assets/index.js:3:9\n${error.stack}`],
      ["error", "window-error", "Unhandled window error", "x.js:1:2\n"],
    ]);
  });

  it("report rejections, turning other values into errors", () => {
    const { target, log } = handlers();
    const error = new Error("no folder");
    target.dispatchEvent(rejection(error));
    target.dispatchEvent(rejection("an import is already running"));
    target.dispatchEvent(rejection(""));
    expect(log.mock.calls[0]).toEqual(["error", "unhandled-rejection", "no folder", error.stack]);
    expect(log.mock.calls[1].slice(0, 3)).toEqual(["error", "unhandled-rejection", "an import is already running"]);
    expect(log.mock.calls[2].slice(0, 3)).toEqual(["error", "unhandled-rejection", "Unhandled promise rejection"]);
  });

  it("drop a report that fails instead of raising another", async () => {
    const target = new EventTarget() as unknown as Window;
    const log = vi.fn(() => Promise.reject("log failed"));
    installGlobalErrorHandlers(target, log);
    target.dispatchEvent(rejection("first"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toHaveBeenCalledTimes(1);
  });
});
