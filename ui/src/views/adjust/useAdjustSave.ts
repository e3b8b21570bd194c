import { useEffect, useMemo, useRef, useState } from "react";
import { backendClient } from "../../backend/client";
import type { TournamentAdjustment, TournamentRow } from "../../backend/types";
import type { LeaveGuard, LeaveTarget } from "../types";
import { entryKey, nextEntryKey } from "./adjustRows";
import { hasUnsavedChanges, toAdjustment, undoLabel } from "./adjustment";
import { saveAdjustments, type SaveOptions, type UndoRecord } from "./saveSequence";
import { WorkingEdits } from "./workingEdits";

// What waits in the Unsaved changes dialog: another entry, another view (or
// the window's close), or a bulk change that covers the selected entry (done
// by `bulk` once the working copy is saved or dropped).
export type PendingSwitch = { entry: string } | { view: LeaveTarget } | { bulk: () => void };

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
  // The user's edits to the working copy that no write has carried yet.
  const [edits] = useState(() => new WorkingEdits());

  // Upkeep of the working copy on every new selection or snapshot: the same
  // entry with edits keeps them over what is now stored (a bulk change, an
  // import or another write may have changed its other fields).
  useEffect(() => {
    setWorking((prev) => {
      if (selected == null) {
        edits.clear();
        return null;
      }
      const stored = toAdjustment(selected);
      if (prev != null && entryKey(prev) === entryKey(selected) && edits.pending) return edits.rebase(stored, prev);
      edits.clear();
      return stored;
    });
  }, [selected, edits]);

  // Until the upkeep above has run for a newly selected entry, the editor
  // shows that entry as stored (what the upkeep takes), so it never stands
  // empty for a render: that would take its fields and buttons, and the
  // focus in them, out of the page.
  const current = useMemo(() => {
    if (selected == null) return null;
    return working != null && entryKey(working) === entryKey(selected) ? working : toAdjustment(selected);
  }, [working, selected]);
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
    // The dialog's target is the entry first asked for.
    if (pendingSwitch != null) return;
    if (unsaved && key !== effectiveKey) setPendingSwitch({ entry: key });
    else select(key);
  };

  const run = (
    adjustments: TournamentAdjustment[],
    prevs: TournamentAdjustment[],
    label: string,
    options: SaveOptions & { carriesWorking?: boolean } = {},
  ) => {
    const carried = edits.mark();
    return saveAdjustments(
      {
        send: backendClient.adjustTournament,
        setBusy,
        setMessage,
        setUndo,
        onError,
        refresh: async () => {
          if (options.carriesWorking) edits.dropUpTo(carried);
          await onRefresh();
        },
        advance: (key) => {
          // Edits made while the write was under way are not dropped by moving on.
          if (edits.pending) {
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

  // Save & switch to another view (or & close the window, or & apply a bulk
  // change): that goes on once the save succeeded, unless the working copy
  // took new edits meanwhile, which are asked about again.
  const saveThen = async (pending: PendingSwitch, then: () => void) => {
    if (current == null) return;
    if (!(await saveWorking(current, "Saved"))) return;
    if (edits.pending) setPendingSwitch(pending);
    else then();
  };

  const revert = () => {
    if (selected == null) return;
    edits.clear();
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
    /** Asks the Unsaved changes dialog before a bulk change that covers the selected entry. */
    askBeforeBulk: (bulk: () => void) => setPendingSwitch({ bulk }),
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
      edits.record(patch);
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
      if ("view" in pendingSwitch) {
        const { view } = pendingSwitch;
        void saveThen(pendingSwitch, () => onLeave?.(view));
      } else if ("bulk" in pendingSwitch) void saveThen(pendingSwitch, pendingSwitch.bulk);
      else if (current != null) void saveWorking(current, "Saved", pendingSwitch.entry);
    },
    discardSwitch: () => {
      if (pendingSwitch == null) return;
      setPendingSwitch(null);
      revert();
      if ("view" in pendingSwitch) onLeave?.(pendingSwitch.view);
      else if ("bulk" in pendingSwitch) pendingSwitch.bulk();
      else select(pendingSwitch.entry);
    },
    cancelSwitch: () => setPendingSwitch(null),
  };
}

export type AdjustSave = ReturnType<typeof useAdjustSave>;
