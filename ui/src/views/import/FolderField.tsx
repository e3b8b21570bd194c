import { useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { FolderOpen } from "lucide-react";

interface Props {
  label: string;
  pickTitle: string;
  value: string | null;
  onCommit: (folder: string | null) => void;
  /** Opens the folder picker; resolves true when a folder was picked (and saved). */
  onPick: () => Promise<boolean>;
}

/**
 * A folder field that commits what was typed when it loses the focus or on
 * Enter, not on every keystroke: saving half-typed paths would have the
 * watcher watch "/" or "/home" recursively. The field's own picker button
 * counts as part of the field, so going to it commits nothing: the picked
 * folder is what is saved, and a cancelled picker leaves the typed text to
 * be committed when the field is left or Enter is pressed.
 */
export function FolderField({ label, pickTitle, value, onCommit, onPick }: Props) {
  const [draft, setDraft] = useState<string | null>(null);
  const draftRef = useRef(draft);
  draftRef.current = draft;
  const valueRef = useRef(value);
  valueRef.current = value;
  const row = useRef<HTMLDivElement>(null);
  // While the picker is open the window's focus moves to it; that is no leaving.
  const picking = useRef(false);

  const commit = () => {
    const typed = draftRef.current;
    if (typed == null) return;
    const folder = typed.trim() === "" ? null : typed;
    draftRef.current = null;
    setDraft(null);
    if (folder !== valueRef.current) onCommit(folder);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      commit();
    }
  };

  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (picking.current) return;
    const next = event.relatedTarget as Node | null;
    if (next != null && event.currentTarget.contains(next)) return;
    commit();
  };

  const pick = () => {
    if (picking.current) return;
    picking.current = true;
    // A failing picker is not caught here: it reaches the page's handler.
    void onPick()
      .then((picked) => {
        if (picked) {
          draftRef.current = null;
          setDraft(null);
        } else if (row.current != null && !row.current.contains(document.activeElement)) {
          commit();
        }
      })
      .finally(() => {
        picking.current = false;
      });
  };

  return (
    <label>
      <span>{label}</span>
      <div className="path-row" ref={row} onBlur={onBlur}>
        <input
          value={draft ?? value ?? ""}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button
          type="button"
          className="btn-zine icon-only"
          title={pickTitle}
          // The typed text keeps the focus while the picker opens.
          onMouseDown={(event) => event.preventDefault()}
          onClick={pick}
        >
          <FolderOpen size={16} />
        </button>
      </div>
    </label>
  );
}
