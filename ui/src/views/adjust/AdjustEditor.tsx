import type { MutableRefObject } from "react";
import {
  ChartColumn,
  Check,
  Clock,
  CornerDownLeft,
  RefreshCw,
  RotateCcw,
  Trash2,
  TriangleAlert,
  Undo2,
  Zap,
} from "lucide-react";
import type { ChipPoint, TournamentAdjustment, TournamentRow } from "../../backend/types";
import { TournamentChipGraph } from "../../charts";
import { KpiTile } from "../../components";
import { entryLabel, formatClockTime,
  formatDateTime,
  formatMoney,
  formatNumber,
  formatOrdinal,
  formatPercent,
  formatSignedMoney,
} from "../../format";
import { AdjustField } from "./AdjustField";
import {
  adjustmentWarnings,
  currencyInput,
  derivedFigures,
  fromDateTimeLocal,
  parseCountInput,
  parseMoneyInput,
  parsePositiveInput,
  reEntriesText,
  textOrNull,
  toDateTimeLocal,
  type AdjustmentWarning,
} from "./adjustment";
import { issueField, tournamentIssue, type IssueField } from "./adjustRows";

export type FieldRefs = MutableRefObject<Partial<Record<IssueField, HTMLInputElement | null>>>;

interface Props {
  selected: TournamentRow | null;
  working: TournamentAdjustment | null;
  unsaved: boolean;
  busy: boolean;
  message: string | null;
  chipPoints: readonly ChipPoint[] | null;
  fieldRefs: FieldRefs;
  onChange: (patch: Partial<TournamentAdjustment>) => void;
  onJumpToIssue: () => void;
  onMarkCompleted: () => void;
  onNoCash: () => void;
  onReopenLive: () => void;
  onEndLastHand: () => void;
  onRevert: () => void;
  onReset: () => void;
  onSave: () => void;
  onSaveNext: () => void;
  onRemove: () => void;
}

export function AdjustEditor(props: Props) {
  const { selected, working } = props;
  return (
    <section className="retro-card adjustment-editor-card">
      <div className="retro-card-header">
        <span>{selected != null ? entryLabel(selected) : "Select Tournament"}</span>
        {selected != null ? (
          <button type="button" className="btn-zine danger compact" onClick={props.onRemove} disabled={props.busy}>
            <Trash2 size={15} />
            Remove
          </button>
        ) : null}
      </div>
      {selected == null || working == null ? (
        <div className="empty-dashed compact-empty">No tournament selected.</div>
      ) : (
        <EditorBody {...props} selected={selected} working={working} />
      )}
    </section>
  );
}

function EditorBody(props: Props & { selected: TournamentRow; working: TournamentAdjustment }) {
  const { selected, working, busy, onChange, fieldRefs } = props;
  const issue = tournamentIssue(selected);
  const warnings = adjustmentWarnings(working);
  const warningFor = (field: AdjustmentWarning["field"]) => warnings.find((w) => w.field === field);
  const { net, returned, roi } = derivedFigures(working);
  const points = props.chipPoints ?? [];
  const last = points.length > 0 ? points[points.length - 1] : null;
  const bind = (field: IssueField) => (element: HTMLInputElement | null) => {
    fieldRefs.current[field] = element;
  };
  const reEntries = reEntriesText(selected.reEntries);
  const target = issue != null ? issueField(issue) : null;

  // The footer sits below the scrolling fields, never over them.
  return (
    <>
      <div className="adjustment-editor">
        {issue != null ? (
          <div className="adjustment-issue-banner">
            <TriangleAlert size={15} />
            <span>{`Needs ${issue.toLowerCase()}.`}</span>
            <button type="button" className="link-button" onClick={props.onJumpToIssue}>
              Jump to field
            </button>
          </div>
        ) : null}

        <div className="adjustment-derived-grid">
          <KpiTile label="Net" value={formatSignedMoney(net, working.currency)} tone={net >= 0 ? "profit" : "loss"} />
          <KpiTile label="Returned" value={formatMoney(returned, working.currency)} tone={returned > 0 ? "profit" : undefined} />
          <KpiTile label="ROI" value={formatPercent(roi)} tone={roi >= 0 ? "profit" : "loss"} />
        </div>

        <div className="adjustment-state-panel">
          <div className="adjustment-health-row">
            <Check size={14} />
            <span>{working.status === "Finished" ? "Completed" : "Open"}</span>
          </div>
          <div className="adjustment-health-row">
            <Clock size={14} />
            <span>{working.endTime != null && working.endTime !== "" ? formatDateTime(working.endTime) : "No end time"}</span>
          </div>
          <div className="adjustment-health-row">
            <ChartColumn size={14} />
            <span>
              {working.finishPosition != null && working.finishPosition !== 0
                ? `${formatOrdinal(working.finishPosition)} place`
                : "No finish place"}
            </span>
          </div>
        </div>

        <div className="adjustment-quick-actions">
          <button type="button" className="btn-zine compact active" onClick={props.onMarkCompleted} disabled={busy}>
            <Check size={15} />
            Mark Completed
          </button>
          <button type="button" className="btn-zine compact" onClick={props.onNoCash} disabled={busy}>
            No Cash
          </button>
          <button type="button" className="btn-zine compact" onClick={props.onReopenLive} disabled={busy}>
            Reopen Live
          </button>
          {last != null ? (
            <button
              type="button"
              className="btn-zine compact"
              title="Set end time to your last recorded hand"
              onClick={props.onEndLastHand}
              disabled={busy}
            >
              <Zap size={15} />
              End = last hand
            </button>
          ) : null}
        </div>

        {last != null ? (
          <div className="adjustment-last-hand">
            <Clock size={14} />
            <span>{`Last hand: ${formatNumber(last.chips)} chips (${formatNumber(last.bb, 1)} bb) at ${formatClockTime(last.t)}`}</span>
          </div>
        ) : null}

        <div className="adjustment-groups">
          <fieldset className="adjustment-group">
            <legend>Outcome</legend>
            <div className="adjustment-form-grid">
              <AdjustField label="Status">
                <select value={working.status} onChange={(e) => onChange({ status: e.target.value })}>
                  <option value="Live">Live</option>
                  <option value="Finished">Finished</option>
                </select>
              </AdjustField>
              <AdjustField label="Finish Place" warning={warningFor("finishPosition")} issue={target === "finishPosition"}>
                <input
                  ref={bind("finishPosition")}
                  type="number"
                  min={1}
                  step={1}
                  value={working.finishPosition ?? ""}
                  onChange={(e) => onChange({ finishPosition: parsePositiveInput(e.target.value) })}
                />
              </AdjustField>
              <AdjustField label="Field Size" issue={target === "totalPlayers"}>
                <input
                  ref={bind("totalPlayers")}
                  type="number"
                  min={0}
                  step={1}
                  value={working.totalPlayers ?? ""}
                  onChange={(e) => onChange({ totalPlayers: parsePositiveInput(e.target.value) })}
                />
              </AdjustField>
              <AdjustField label="End Time" issue={target === "endTime"}>
                <input
                  ref={bind("endTime")}
                  type="datetime-local"
                  value={toDateTimeLocal(working.endTime)}
                  onChange={(e) => onChange({ endTime: fromDateTimeLocal(e.target.value) })}
                />
              </AdjustField>
            </div>
          </fieldset>

          <fieldset className="adjustment-group">
            <legend>Money</legend>
            <div className="adjustment-form-grid">
              <MoneyField
                label="Buy-In"
                value={working.buyIn}
                inputRef={bind("buyIn")}
                issue={target === "buyIn"}
                onValue={(buyIn) => onChange({ buyIn })}
              />
              <MoneyField label="Fee" value={working.fee} onValue={(fee) => onChange({ fee })} />
              <MoneyField label="Bounty Buy-In" value={working.bountyBuyIn} onValue={(bountyBuyIn) => onChange({ bountyBuyIn })} />
              <MoneyField
                label="Prize"
                value={working.prizeAmount}
                warning={warningFor("prizeAmount")}
                onValue={(prizeAmount) => onChange({ prizeAmount })}
              />
              <MoneyField label="Bounties Won" value={working.bountiesWon} onValue={(bountiesWon) => onChange({ bountiesWon })} />
              <AdjustField label="KO Count">
                <input
                  type="number"
                  min={0}
                  step={1}
                  value={working.bountyCount}
                  onChange={(e) => onChange({ bountyCount: parseCountInput(e.target.value, 0) })}
                />
              </AdjustField>
            </div>
          </fieldset>

          <fieldset className="adjustment-group">
            <legend>Meta</legend>
            <div className="adjustment-form-grid">
              <AdjustField label="Tournament Name" wide issue={target === "name"}>
                <input ref={bind("name")} value={working.name} onChange={(e) => onChange({ name: e.target.value })} />
              </AdjustField>
              <AdjustField label="Game">
                <input value={working.gameType ?? ""} onChange={(e) => onChange({ gameType: textOrNull(e.target.value) })} />
              </AdjustField>
              <AdjustField label="Format">
                <input
                  value={working.tournamentType ?? ""}
                  onChange={(e) => onChange({ tournamentType: textOrNull(e.target.value) })}
                />
              </AdjustField>
              <AdjustField label="Currency" issue={target === "currency"}>
                <input
                  ref={bind("currency")}
                  value={working.currency}
                  onChange={(e) => onChange({ currency: currencyInput(e.target.value) })}
                />
              </AdjustField>
              <AdjustField label="Start Time">
                <input
                  type="datetime-local"
                  value={toDateTimeLocal(working.startTime)}
                  onChange={(e) => onChange({ startTime: fromDateTimeLocal(e.target.value) })}
                />
              </AdjustField>
            </div>
          </fieldset>
        </div>

        {points.length > 1 ? (
          <div className="adjustment-chip-mini">
            <div className="adjustment-group-legend">
              <ChartColumn size={14} />
              Chip stack
            </div>
            <div className="adjustment-chip-mini-canvas">
              <TournamentChipGraph tournament={selected} chipHistory={points} />
            </div>
          </div>
        ) : null}
      </div>

      <div className="adjustment-footer sticky">
        <div className="adjustment-identity">
          <span>{`#${selected.tournamentId}`}</span>
          <span>{`Entry ${selected.entryNumber}`}</span>
          <span>{`${formatNumber(selected.handsCount)} hands`}</span>
          {reEntries != null ? <span>{reEntries}</span> : null}
        </div>
        <div className="adjustment-save-actions">
          {props.message != null ? <span className="save-state inline">{props.message}</span> : null}
          <button type="button" className="btn-zine compact" onClick={props.onRevert} disabled={!props.unsaved || busy}>
            <Undo2 size={15} />
            Revert
          </button>
          <button type="button" className="btn-zine compact" onClick={props.onReset} disabled={!selected.adjusted || busy}>
            <RotateCcw size={15} />
            Reset to Imported
          </button>
          <button type="button" className="btn-zine compact" onClick={props.onSave} disabled={!props.unsaved || busy}>
            {busy ? <RefreshCw size={15} className="spin" /> : <Check size={15} />}
            Save
          </button>
          <button
            type="button"
            className="btn-zine compact active"
            title="Save and jump to the next row (Enter)"
            onClick={props.onSaveNext}
            disabled={busy}
          >
            <CornerDownLeft size={15} />
            Save &amp; Next
          </button>
        </div>
      </div>
    </>
  );
}

interface MoneyProps {
  label: string;
  value: number;
  warning?: AdjustmentWarning;
  inputRef?: (element: HTMLInputElement | null) => void;
  issue?: boolean;
  onValue: (value: number) => void;
}

function MoneyField({ label, value, warning, inputRef, issue, onValue }: MoneyProps) {
  return (
    <AdjustField label={label} warning={warning} issue={issue}>
      <input
        ref={inputRef}
        type="number"
        min={0}
        step={0.01}
        value={value}
        onChange={(e) => onValue(parseMoneyInput(e.target.value))}
      />
    </AdjustField>
  );
}
