import { useEffect, useRef, useState } from "react";
import { RefreshCw, Trash2 } from "lucide-react";
import { isClearConfirmed } from "./importRules";
import { ModalFrame } from "../../components/ModalFrame";

interface Props {
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Clearing all imported data, behind the typed words CLEAR DATA. Escape does nothing here. */
export function ClearDataDialog({ busy, onCancel, onConfirm }: Props) {
  const [typed, setTyped] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);
  const confirmed = !busy && isClearConfirmed(typed);

  return (
    <ModalFrame
      titleId="clear-data-title"
      title="Clear Imported Data?"
      tone="danger-header"
      onBackdrop={onCancel}
      close={{ title: "Cancel clear imported data", onClick: onCancel, disabled: busy }}
    >
      <div className="clear-confirm-body">
        <span className="clear-confirm-icon">
          <Trash2 size={22} />
        </span>
        <div>
          <strong>This cannot be undone.</strong>
          <p>
            The app creates a database backup first, then permanently deletes imported hands, tournament summaries,
            sessions, and import events from the local database. Your configured folders and PokerStars player name are
            kept.
          </p>
          <label>
            <span>Type CLEAR DATA to confirm</span>
            <input
              ref={inputRef}
              value={typed}
              placeholder="CLEAR DATA"
              onChange={(event) => setTyped(event.target.value)}
            />
          </label>
        </div>
      </div>
      <div className="clear-confirm-actions">
        <button type="button" className="btn-zine" onClick={onCancel} disabled={busy}>
          Keep Data
        </button>
        <button type="button" className="btn-zine danger active" onClick={onConfirm} disabled={!confirmed}>
          {busy ? <RefreshCw size={15} className="spin" /> : <Trash2 size={15} />}
          {busy ? "Deleting" : "Delete Imported Data"}
        </button>
      </div>
    </ModalFrame>
  );
}
