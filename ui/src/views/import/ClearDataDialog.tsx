import { isClearConfirmed } from "./importRules";
import { TypedConfirmDialog } from "../../components/TypedConfirmDialog";

interface Props {
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Clearing all imported data, behind the typed words CLEAR DATA. Escape does nothing here. */
export function ClearDataDialog({ busy, onCancel, onConfirm }: Props) {
  return (
    <TypedConfirmDialog
      titleId="clear-data-title"
      title="Clear Imported Data?"
      closeTitle="Cancel clear imported data"
      lead="This cannot be undone."
      text="The app creates a database backup first, then permanently deletes imported hands, tournament summaries, sessions, and import events from the local database. Your configured folders and PokerStars player name are kept."
      prompt="Type CLEAR DATA to confirm"
      placeholder="CLEAR DATA"
      accepts={isClearConfirmed}
      cancelLabel="Keep Data"
      confirmLabel={busy ? "Deleting" : "Delete Imported Data"}
      busy={busy}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}
