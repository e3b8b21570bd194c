import type { TournamentRow } from "../../backend/types";
import { entryLabel } from "../../format";
import { TypedConfirmDialog } from "../../components/TypedConfirmDialog";

interface Props {
  busy: boolean;
  entry: TournamentRow;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Removal behind the typed tournament id (trimmed, letter case counts). */
export function RemoveTournamentDialog({ busy, entry, onCancel, onConfirm }: Props) {
  return (
    <TypedConfirmDialog
      titleId="delete-tournament-title"
      title="Remove Tournament?"
      closeTitle="Cancel remove tournament"
      lead={entryLabel(entry)}
      text="This creates a database backup, then deletes this tournament and its imported hand records from the local database. Other tournaments and import settings stay intact."
      prompt="Type tournament ID to confirm"
      placeholder={entry.tournamentId}
      accepts={(typed) => typed.trim() === entry.tournamentId}
      cancelLabel="Cancel"
      confirmLabel="Delete Tournament"
      busy={busy}
      onEscape={onCancel}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}
