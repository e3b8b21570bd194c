import { Component, type ErrorInfo, type ReactNode } from "react";
import { backendClient } from "../backend/client";
import { copyText } from "../components/clipboard";
import { errorText } from "./errorText";
import { reportClientError } from "./errorReporting";

interface State {
  error: unknown;
  copyNote: string | null;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : error == null ? "" : String(error));

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, copyNote: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error(""), copyNote: null };
  }

  // Several parts can fail in one render (every chart when the chart script
  // cannot load); the page shows one error screen and reports it once.
  private reported = false;

  componentDidCatch(error: unknown, info: ErrorInfo) {
    if (this.reported) return;
    this.reported = true;
    const stack = error instanceof Error && error.stack ? error.stack : "";
    reportClientError(
      "react-error-boundary",
      messageOf(error) || "React render error",
      `${stack}\n${info.componentStack ?? ""}`,
    );
  }

  private copyDiagnostics = () => {
    const context = `React error boundary: ${messageOf(this.state.error) || "unknown error"}`;
    backendClient
      .getDiagnosticsBundle(context, true)
      .then(copyText)
      .then(
        () => this.setState({ copyNote: "Diagnostics copied" }),
        (reason: unknown) => this.setState({ copyNote: `Copy failed: ${errorText(reason)}` }),
      );
  };

  render() {
    const { error, copyNote } = this.state;
    if (!error) return this.props.children;
    return (
      <main className="frame layout-main">
        <div className="retro-card stack-sm">
          <div className="retro-card-header danger-header">Unexpected App Error</div>
          <p>The app hit an unexpected frontend error. Your local database was not cleared.</p>
          <pre className="diagnostics-preview">{messageOf(error)}</pre>
          <div className="import-actions">
            <button type="button" className="btn-zine active" onClick={this.copyDiagnostics}>
              Copy Redacted Diagnostics
            </button>
            <button type="button" className="btn-zine" onClick={() => window.location.reload()}>
              Reload
            </button>
            {copyNote ? <span className="save-state inline">{copyNote}</span> : null}
          </div>
        </div>
      </main>
    );
  }
}
