import { useState } from "react";
import { backendClient } from "../../backend/client";
import type { TournamentRow } from "../../backend/types";
import { errorText } from "../../shell/errorText";
import { toAdjustment } from "./adjustment";
import type { AdjustSave } from "./useAdjustSave";

/** The selected entry's maintenance: reset to the imported summary, and removal. */
export function useAdjustActions(
  save: AdjustSave,
  selected: TournamentRow | null,
  select: (key: string | null) => void,
  onRefresh: () => Promise<void>,
  onError: (message: string | null) => void,
) {
  const [removing, setRemoving] = useState<TournamentRow | null>(null);
  const { unsaved, edits, setBusy, setMessage, setUndo } = save;

  const reset = async () => {
    if (selected == null) return;
    if (unsaved && !window.confirm("Discard unsaved edits and reset this row to the imported summary?")) return;
    const held = toAdjustment(selected);
    // The confirmation discards the edits made so far, not those made meanwhile.
    const discarded = edits.mark();
    setBusy(true);
    setMessage(null);
    try {
      await backendClient.resetTournamentFromImport(selected.tournamentId, selected.entryNumber);
      edits.dropUpTo(discarded);
      setUndo({ prevs: [held], label: "Reset to imported summary" });
      setMessage("Reset to imported");
      onError(null);
      await onRefresh();
    } catch (error) {
      onError(errorText(error));
      setMessage("Reset failed");
    } finally {
      setBusy(false);
    }
  };

  const confirmRemove = async () => {
    if (removing == null) return;
    setBusy(true);
    try {
      await backendClient.deleteTournament(removing.tournamentId, removing.entryNumber);
      setRemoving(null);
      select(null);
      // The editor moves on to another entry: neither this message nor an
      // earlier action's undo belongs to it.
      setMessage(null);
      setUndo(null);
      onError(null);
      await onRefresh();
    } catch (error) {
      onError(errorText(error));
      setMessage("Delete failed");
    } finally {
      setBusy(false);
    }
  };

  return { removing, setRemoving, reset, confirmRemove };
}
