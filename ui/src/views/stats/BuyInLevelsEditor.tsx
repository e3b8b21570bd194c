import { X } from "lucide-react";
import { formatBuyInLevel } from "../../format";

export interface BuyInLevelsEditorProps {
  levels: readonly number[];
  saving: boolean;
  text: string;
  onTextChange: (text: string) => void;
  onSave: (levels: number[]) => void;
  onReset: () => void;
}

export function BuyInLevelsEditor({ levels, saving, text, onTextChange, onSave, onReset }: BuyInLevelsEditorProps) {
  const add = () => {
    if (saving) return;
    const value = Number(text);
    if (text.trim() === "" || !Number.isFinite(value) || value <= 0) return;
    onSave([...levels, value]);
    onTextChange("");
  };

  return (
    <div className="buyin-levels-editor">
      <div className="buyin-levels-head">
        <span className="text-muted overline">Buy-In Levels</span>
        <button type="button" className="link-button" disabled={saving} onClick={onReset}>
          Reset to defaults
        </button>
      </div>
      <p className="buyin-levels-hint">
        Thresholds that define the levels above (e.g. $11, $55…). Levels become “≤ first”, the ranges between, and “&gt; last”.
      </p>
      <div className="buyin-levels-chips">
        {levels.length === 0 ? (
          <span className="text-muted">No levels — showing all buy-ins together.</span>
        ) : (
          levels.map((level) => {
            const label = formatBuyInLevel(level);
            return (
              <span key={level} className="buyin-level-chip">
                {label}
                <button
                  type="button"
                  aria-label={`Remove ${label}`}
                  disabled={saving}
                  onClick={() => onSave(levels.filter((other) => other !== level))}
                >
                  <X size={12} />
                </button>
              </span>
            );
          })
        )}
        <span className="buyin-level-add">
          <input
            type="number"
            aria-label="New buy-in level"
            min="0"
            step="0.01"
            placeholder="Add $"
            value={text}
            onChange={(event) => onTextChange(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                add();
              }
            }}
          />
          <button type="button" className="btn-zine compact" disabled={text === "" || saving} onClick={add}>
            Add
          </button>
        </span>
      </div>
    </div>
  );
}
