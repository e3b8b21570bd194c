import { useEffect, useRef, useState } from "react";
import { backendClient } from "../../backend/client";
import type { TournamentAdjustment, TournamentRow } from "../../backend/types";
import type { LeaveGuard, LeaveTarget } from "../types";
import { entryKey, nextEntryKey } from "./adjustRows";
import { hasUnsavedChanges, toAdjustment, undoLabel } from "./adjustment";
import { saveAdjustments, type SaveOptions, type UndoRecord } from "./saveSequence";

// What waits in the Unsaved changes dialog: another entry, or another view
// (or the window's close).
type PendingSwitch = { entry: string } | { view: LeaveTarget };

export interface AdjustSaveInput {
  selected: TournamentRow | null;
  effectiveKey: string | null;
  filtered: readonly TournamentRow[];
  select: (key: string | null) => void;
  reveal: (key: string) => void;
  onRefresh: () => Promise<void>;
  onError: (message: string | null) => void;
  onGuardLeave?: (guard: LeaveGuard | null) => void;
  onLeave?: (next: LeaveTarget) => void;
}

/**
 * The selected entry's working copy and the writes that carry it (and bulk
 * changes and undo): one at a time, with the busy flag, the status message,
 * the undo record and the Unsaved changes dialog on a switch.
 */
export function useAdjustSave({ selected, effectiveKey, filtered, select, reveal, onRefresh, onError, onGuardLeave, onLeave }: AdjustSaveInput) {
  const [working, setWorking] = useState<TournamentAdjustment | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [undo, setUndo] = useState<UndoRecord | null>(null);
  const [pendingSwitch, setPendingSwitch] = useState<PendingSwitch | null>(null);
  // The user's edits to the working copy that no write has carried yet: a new
  // token with every edit, none without edits. A write that carries the working
  // copy drops them on success only while the token is still the one it carried,
  // so an edit made after it was sent, or on another entry, stays.
  const edits = useRef<number | null>(null);
  const editCount = useRef(0);

  // Upkeep of the working copy on every new selection or snapshot.
  useEffect(() => {
    setWorking((prev) => {
      if (selected == null) {
        edits.current = null;
        return null;
      }
      if (prev != null && entryKey(prev) === entryKey(selected) && edits.current != null) return prev;
      edits.current = null;
      return toAdjustment(selected);
    });
  }, [selected]);

  const current = working != null && selected != null && entryKey(working) === entryKey(selected) ? working : null;
  const unsaved = hasUnsavedChanges(current, selected);

  // Leaving the view drops the editor's state, so a tab click or the window's
  // close with unsaved edits asks first, as a row switch does.
  const unsavedNow = useRef(unsaved);
  unsavedNow.current = unsaved;
  useEffect(() => {
    if (onGuardLeave == null) return;
    onGuardLeave((next) => {
      if (next === "adjustments" || !unsavedNow.current) return false;
      setPendingSwitch({ view: next });
      return true;
    });
    return () => onGuardLeave(null);
  }, [onGuardLeave]);

  const requestSwitch = (key: string) => {
    if (unsaved && key !== effectiveKey) setPendingSwitch({ entry: key });
    else select(key);
  };

  const run = (
    adjustments: TournamentAdjustment[],
    prevs: TournamentAdjustment[],
    label: string,
    options: SaveOptions & { carriesWorking?: boolean } = {},
  ) => {
    const carried = edits.current;
    return saveAdjustments(
      {
        send: backendClient.adjustTournament,
        setBusy,
        setMessage,
        setUndo,
        onError,
        refresh: async () => {
          if (options.carriesWorking && edits.current === carried) edits.current = null;
          await onRefresh();
        },
        advance: (key) => {
          // Edits made while the write was under way are not dropped by moving on.
          if (edits.current != null) {
            setPendingSwitch({ entry: key });
            return;
          }
          select(key);
          reveal(key);
        },
      },
      adjustments,
      prevs,
      label,
      options,
    );
  };

  const saveWorking = (adjustment: TournamentAdjustment, label: string, advanceKey: string | null = null) => {
    if (selected == null) return Promise.resolve(false);
    return run([adjustment], [toAdjustment(selected)], label, { advanceKey, carriesWorking: true });
  };

  // Save & switch to another view (or Save & close): it opens once the save
  // succeeded, unless the working copy took new edits meanwhile, which are
  // asked about again.
  const saveAndLeave = async (view: LeaveTarget) => {
    if (current == null) return;
    if (!(await saveWorking(current, "Saved"))) return;
    if (edits.current != null) setPendingSwitch({ view });
    else onLeave?.(view);
  };

  const revert = () => {
    if (selected == null) return;
    edits.current = null;
    setWorking(toAdjustment(selected));
    setMessage(null);
  };

  return {
    working,
    current,
    unsaved,
    busy,
    setBusy,
    message,
    setMessage,
    undo,
    setUndo,
    edits,
    pendingSwitch,
    requestSwitch,
    run,
    saveWorking,
    revert,
    save: () => {
      if (current != null) void saveWorking(current, "Saved");
    },
    saveAndNext: () => {
      if (selected == null || current == null) return;
      const next = nextEntryKey(filtered, effectiveKey);
      if (unsaved) {
        void saveWorking(current, "Saved", next);
      } else if (next != null) {
        select(next);
        reveal(next);
      }
    },
    changeWorking: (patch: Partial<TournamentAdjustment>) => {
      if (current == null) return;
      editCount.current += 1;
      edits.current = editCount.current;
      setWorking({ ...current, ...patch });
      setMessage(null);
    },
    runUndo: () => {
      if (undo == null) return;
      const record = undo;
      setUndo(null);
      void run(record.prevs, [], undoLabel(record.label), { track: false });
    },
    // The Unsaved changes dialog's three answers.
    saveSwitch: () => {
      if (pendingSwitch == null) return;
      setPendingSwitch(null);
      if ("view" in pendingSwitch) void saveAndLeave(pendingSwitch.view);
      else if (current != null) void saveWorking(current, "Saved", pendingSwitch.entry);
    },
    discardSwitch: () => {
      if (pendingSwitch == null) return;
      setPendingSwitch(null);
      revert();
      if ("view" in pendingSwitch) onLeave?.(pendingSwitch.view);
      else select(pendingSwitch.entry);
    },
    cancelSwitch: () => setPendingSwitch(null),
  };
}

export type AdjustSave = ReturnType<typeof useAdjustSave>;
