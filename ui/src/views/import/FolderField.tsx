import { useState, type KeyboardEvent } from "react";
import { FolderOpen } from "lucide-react";

interface Props {
  label: string;
  pickTitle: string;
  value: string | null;
  onCommit: (folder: string | null) => void;
  onPick: () => void;
}

/**
 * A folder field that commits what was typed when it loses the focus or on
 * Enter, not on every keystroke: saving half-typed paths would have the
 * watcher watch "/" or "/home" recursively.
 */
export function FolderField({ label, pickTitle, value, onCommit, onPick }: Props) {
  const [draft, setDraft] = useState<string | null>(null);

  const commit = () => {
    if (draft == null) return;
    const folder = draft.trim() === "" ? null : draft;
    setDraft(null);
    if (folder !== value) onCommit(folder);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      commit();
    }
  };

  return (
    <label>
      <span>{label}</span>
      <div className="path-row">
        <input
          value={draft ?? value ?? ""}
          onChange={(event) => setDraft(event.target.value)}
          onBlur={commit}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn-zine icon-only" title={pickTitle} onClick={onPick}>
          <FolderOpen size={16} />
        </button>
      </div>
    </label>
  );
}
