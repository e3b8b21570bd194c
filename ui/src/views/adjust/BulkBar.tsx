import type { KeyboardEvent } from "react";
import { CheckCheck, ListChecks } from "lucide-react";
import { formatNumber } from "../../format";
import { bulkFieldLabels, bulkValueReady, numericBulkFields, type BulkField } from "./adjustment";

interface Props {
  count: number;
  busy: boolean;
  field: BulkField;
  value: string;
  onField: (field: BulkField) => void;
  onValue: (value: string) => void;
  onComplete: () => void;
  onNoCash: () => void;
  onApply: () => void;
  onClear: () => void;
}

export function BulkBar({ count, busy, field, value, onField, onValue, onComplete, onNoCash, onApply, onClear }: Props) {
  const canApply = !busy && bulkValueReady(field, value);
  // Enter here only applies the value; it never reaches the view's Save & Next.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement | HTMLSelectElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    event.stopPropagation();
    if (canApply) onApply();
  };

  return (
    <div className="adjustment-bulk-bar">
      <span className="adjustment-bulk-count">
        <ListChecks size={15} />
        {`${formatNumber(count)} selected`}
      </span>
      <button type="button" className="btn-zine compact active" onClick={onComplete} disabled={busy}>
        <CheckCheck size={15} />
        Mark Completed
      </button>
      <button type="button" className="btn-zine compact" onClick={onNoCash} disabled={busy}>
        No Cash
      </button>
      <div className="adjustment-bulk-field">
        <span className="adjustment-bulk-set-label">Set</span>
        <select aria-label="Bulk field" value={field} onChange={(event) => onField(event.target.value as BulkField)}>
          {bulkFieldLabels.map((entry) => (
            <option key={entry.field} value={entry.field}>
              {entry.label}
            </option>
          ))}
        </select>
        {field === "status" ? (
          <select aria-label="Bulk value" value={value} onChange={(event) => onValue(event.target.value)} onKeyDown={onKeyDown}>
            <option value="">—</option>
            <option value="Live">Live</option>
            <option value="Finished">Finished</option>
          </select>
        ) : (
          <input
            aria-label="Bulk value"
            type={numericBulkFields.has(field) ? "number" : "text"}
            step={numericBulkFields.has(field) ? (field === "totalPlayers" || field === "finishPosition" ? 1 : 0.01) : undefined}
            min={0}
            placeholder="Value"
            value={value}
            onChange={(event) => onValue(event.target.value)}
            onKeyDown={onKeyDown}
          />
        )}
      </div>
      <button type="button" className="btn-zine compact" onClick={onApply} disabled={!canApply}>
        {`Apply to ${formatNumber(count)}`}
      </button>
      <button type="button" className="btn-zine compact" onClick={onClear}>
        Clear
      </button>
    </div>
  );
}
