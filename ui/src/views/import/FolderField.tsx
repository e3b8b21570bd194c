import { useRef, useState, type KeyboardEvent } from "react";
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
 * watcher watch "/" or "/home" recursively. Leaving it for its own picker
 * button with Tab commits too; only pressing that button to choose a folder
 * does not: the picked folder is what is saved, and a cancelled picker leaves
 * the typed text to be committed when the field is left or Enter is pressed.
 */
export function FolderField({ label, pickTitle, value, onCommit, onPick }: Props) {
  const [draft, setDraft] = useState<string | null>(null);
  const draftRef = useRef(draft);
  draftRef.current = draft;
  const valueRef = useRef(value);
  valueRef.current = value;
  const row = useRef<HTMLDivElement>(null);
  // The field or its own button still holds the focus.
  const inField = () => row.current != null && row.current.contains(document.activeElement);
  // While the picker button is pressed or the picker is open the field may
  // lose the focus (to the button, then to the picker's window): no leaving.
  const pressing = useRef(false);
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

  // Whatever takes the focus from the text or from the button, its own button
  // included, unless that is the press that opens the picker.
  const onBlur = () => {
    if (!pressing.current && !picking.current) commit();
  };

  // A press that ends without opening the picker (released beside the button)
  // leaves the field like any other click away would.
  const onPointerDown = () => {
    pressing.current = true;
    window.addEventListener(
      "pointerup",
      () =>
        setTimeout(() => {
          pressing.current = false;
          if (!picking.current && !inField()) commit();
        }),
      { once: true, capture: true },
    );
  };

  const pick = () => {
    pressing.current = false;
    if (picking.current) return;
    picking.current = true;
    // A failing picker is not caught here: it reaches the page's handler.
    void onPick()
      .then((picked) => {
        if (picked) {
          draftRef.current = null;
          setDraft(null);
        } else if (!inField()) {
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
          onPointerDown={onPointerDown}
          onClick={pick}
        >
          <FolderOpen size={16} />
        </button>
      </div>
    </label>
  );
}
