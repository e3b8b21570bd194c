import { useEffect, useRef, useState } from "react";
import { RefreshCw, Trash2 } from "lucide-react";
import type { TournamentRow } from "../../backend/types";
import { entryLabel } from "../../format";
import { ModalFrame } from "../../components/ModalFrame";

interface Props {
  busy: boolean;
  entry: TournamentRow;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Removal behind the typed tournament id (trimmed, letter case counts). */
export function RemoveTournamentDialog({ busy, entry, onCancel, onConfirm }: Props) {
  const [typed, setTyped] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);
  const confirmed = typed.trim() === entry.tournamentId;

  return (
    <ModalFrame
      titleId="delete-tournament-title"
      title="Remove Tournament?"
      tone="danger-header"
      onBackdrop={onCancel}
      close={{ title: "Cancel remove tournament", onClick: onCancel, disabled: busy }}
    >
      <div className="clear-confirm-body">
        <span className="clear-confirm-icon">
          <Trash2 size={22} />
        </span>
        <div>
          <strong>{entryLabel(entry)}</strong>
          <p>
            This creates a database backup, then deletes this tournament and its imported hand records from the local
            database. Other tournaments and import settings stay intact.
          </p>
          <label>
            <span>Type tournament ID to confirm</span>
            <input
              ref={inputRef}
              value={typed}
              placeholder={entry.tournamentId}
              onChange={(event) => setTyped(event.target.value)}
            />
          </label>
        </div>
      </div>
      <div className="clear-confirm-actions">
        <button type="button" className="btn-zine" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="button" className="btn-zine danger active" onClick={onConfirm} disabled={busy || !confirmed}>
          {busy ? <RefreshCw size={15} className="spin" /> : <Trash2 size={15} />}
          Delete Tournament
        </button>
      </div>
    </ModalFrame>
  );
}
