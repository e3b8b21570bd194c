import "./styles/app.css";
import "./format/zones";
import { StrictMode } from "react";
import { requestFirstDashboard } from "./backend/firstDashboard";
import { createRoot } from "react-dom/client";
import { AppShell } from "./shell/AppShell";
import { ErrorBoundary } from "./shell/ErrorBoundary";
import { installGlobalErrorHandlers } from "./shell/errorReporting";

installGlobalErrorHandlers();
requestFirstDashboard();

createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <ErrorBoundary>
      <AppShell />
    </ErrorBoundary>
  </StrictMode>,
);
