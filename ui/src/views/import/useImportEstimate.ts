import { useCallback, useEffect, useRef, useState } from "react";
import { backendClient } from "../../backend/client";
import type { AppConfig, ImportEstimate, ImportOptions, ImportProgress } from "../../backend/types";
import { EstimateScheduler } from "./estimateScheduler";

// Kept across visits to the view, so a return shows the last known plan at once.
let lastImportEstimate: ImportEstimate | null = null;

export function resetLastImportEstimate(): void {
  lastImportEstimate = null;
}

/**
 * The Import view's file estimate: asked again for every change of the form
 * or the range (see EstimateScheduler), and taken from the progress of a run.
 */
export function useImportEstimate(
  form: AppConfig,
  options: ImportOptions,
  setupIssue: string | null,
  progress: ImportProgress | null,
  onError: (message: string | null) => void,
) {
  const [estimate, setEstimateState] = useState<ImportEstimate | null>(
    () => progress?.estimate ?? lastImportEstimate,
  );
  const [estimating, setEstimating] = useState(false);
  // Answers arrive after renders: they read the latest handler and estimate through refs.
  const report = useRef(onError);
  report.current = onError;
  const estimateRef = useRef(estimate);
  const schedulerRef = useRef<EstimateScheduler | null>(null);

  const showEstimate = useCallback((next: ImportEstimate) => {
    lastImportEstimate = next;
    estimateRef.current = next;
    setEstimateState(next);
  }, []);

  useEffect(() => {
    const scheduler = new EstimateScheduler({
      estimate: backendClient.estimateImport,
      onEstimate: showEstimate,
      setEstimating,
      onError: (text) => report.current(text),
    });
    schedulerRef.current = scheduler;
    return () => scheduler.dispose();
  }, [showEstimate]);

  useEffect(() => {
    if (progress?.estimate != null) showEstimate(progress.estimate);
  }, [progress, showEstimate]);

  useEffect(() => {
    schedulerRef.current?.schedule(form, options, setupIssue, estimateRef.current != null);
  }, [form, options, setupIssue]);

  return { estimate, estimating, showEstimate };
}
