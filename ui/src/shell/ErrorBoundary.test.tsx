import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { ErrorBoundary } from "./ErrorBoundary";

function Broken(): never {
  throw new Error("<b>render</b> failed");
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("ErrorBoundary", () => {
  it("replaces the page with the error screen and reports once", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const bridge = installFakeBridge();
    render(
      <ErrorBoundary>
        <nav className="nav-tabs" />
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Unexpected App Error").className).toBe("retro-card-header danger-header");
    expect(
      screen.getByText("The app hit an unexpected frontend error. Your local database was not cleared."),
    ).toBeTruthy();
    expect(document.querySelector("pre.diagnostics-preview")?.textContent).toBe("<b>render</b> failed");
    expect(document.querySelector("pre b")).toBeNull();
    expect(document.querySelector(".nav-tabs")).toBeNull();

    const reports = bridge.calls.filter((c) => c.command === "log_client_error");
    expect(reports).toHaveLength(1);
    expect(reports[0].args).toMatchObject({ level: "error", source: "react-error-boundary", message: "<b>render</b> failed" });
    expect(String(reports[0].args?.details)).toMatch(/^Error: <b>render<\/b> failed[\s\S]*\n[\s\S]*Broken/);
  });

  it("reports once when several parts fail in the same render", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const bridge = installFakeBridge();
    render(
      <ErrorBoundary>
        <Broken />
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Unexpected App Error")).toBeTruthy();
    expect(bridge.calls.filter((c) => c.command === "log_client_error")).toHaveLength(1);
  });

  it("copies the redacted diagnostics and says whether it worked", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const bridge = installFakeBridge({ get_diagnostics_bundle: "Chiplore Diagnostics\n..." });
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByText("Copy Redacted Diagnostics"));
    await waitFor(() => expect(screen.getByText("Diagnostics copied").className).toBe("save-state inline"));
    expect(writeText).toHaveBeenCalledWith("Chiplore Diagnostics\n...");
    expect(bridge.calls.find((c) => c.command === "get_diagnostics_bundle")?.args).toEqual({
      clientContext: "React error boundary: <b>render</b> failed",
      redacted: true,
    });

    bridge.answers.get_diagnostics_bundle = () => {
      throw "database connection mutex was poisoned";
    };
    fireEvent.click(screen.getByText("Copy Redacted Diagnostics"));
    await waitFor(() => expect(screen.getByText("Copy failed: database connection mutex was poisoned")).toBeTruthy());
  });
});
