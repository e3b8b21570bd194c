import { useCallback, useEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from "react";
import { Coins, RotateCcw, Search } from "lucide-react";
import type { ChipPoint } from "../../backend/types";
import type { AdjustViewProps } from "../types";
import { backendClient } from "../../backend/client";
import { perList } from "../../components/perList";
import { formatNumber } from "../../format";
import { AdjustCounter } from "./AdjustCounter";
import { AdjustEditor, type FieldRefs } from "./AdjustEditor";
import { adjustCounts, arrowTarget, countLine, entryKey, issueField, nextSort, tournamentIssue, type AdjustSortField } from "./adjustRows";
import { clearedFilters, filtersCleared, readAdjustState, writeAdjustState, type AdjustState, type PageSize } from "./adjustState";
import { AdjustTable } from "./AdjustTable";
import { arrowsChangeValue } from "./arrowKeys";
import { focusAfterWrite, type LastFocus } from "./focusAfterWrite";
import { scrollIntoBox } from "./scrollIntoBox";
import { bulkPlan, markCompleted, markNoCash, reopenLive, selectedEntries, type BulkAction, type BulkField } from "./adjustment";
import { BulkBar } from "./BulkBar";
import { allChecked } from "./bulkSelection";
import { RemoveTournamentDialog } from "./RemoveTournamentDialog";
import { UndoToast } from "./UndoToast";
import { bulkWording, closeWording, switchWording, UnsavedChangesDialog, type UnsavedChangesWording } from "./UnsavedChangesDialog";
import { useAdjustActions } from "./useAdjustActions";
import { useAdjustSave, type PendingSwitch } from "./useAdjustSave";
import { useAdjustSelection } from "./useAdjustSelection";

const pageSizes: PageSize[] = [50, 100, 250];

function isField(target: EventTarget | null): boolean {
  const tag = (target as HTMLElement | null)?.tagName;
  return tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA";
}

// Kept with the snapshot's entries: the view is built anew each time it is
// shown and renders again on every edit, while its counters change only with
// the entries.
const countsOf = perList(adjustCounts);

// The Unsaved changes dialog's words for what waits behind it.
function unsavedWording(pending: PendingSwitch): UnsavedChangesWording {
  if ("bulk" in pending) return bulkWording;
  return "view" in pending && pending.view === "close" ? closeWording : switchWording;
}

export function AdjustView({ snapshot, onRefresh, onError, onGuardLeave, onLeave }: AdjustViewProps) {
  const [state, setState] = useState<AdjustState>(readAdjustState);
  const [bulkField, setBulkField] = useState<BulkField>("buyIn");
  const [bulkValue, setBulkValue] = useState("");
  const [chips, setChips] = useState<{ id: string; points: readonly ChipPoint[] } | null>(null);
  const fieldRefs: FieldRefs = useRef({});

  const update = useCallback((patch: Partial<AdjustState>) => {
    setState((prev) => {
      const next = { ...prev, ...patch };
      writeAdjustState(next);
      return next;
    });
  }, []);

  const rows = snapshot.tournaments;
  const counts = countsOf(rows);
  const { query, statusFilter, issueFilter, startDate, endDate, sortField, sortDir, pageSize, showBase } = state;
  const list = useAdjustSelection(rows, state, update);
  const { filtered, pages, shownPage, pageRows, pageKeys, effectiveKey, selected, select, bulk } = list;
  const save = useAdjustSave({ selected, effectiveKey, filtered, select, reveal: list.reveal, onRefresh, onError, onGuardLeave, onLeave });
  const { working, current, unsaved, busy, message, undo, pendingSwitch, requestSwitch, saveWorking } = save;
  const actions = useAdjustActions(save, selected, select, onRefresh, onError);
  const { removing, setRemoving } = actions;

  const issueInput = useCallback(() => {
    const issue = selected != null ? tournamentIssue(selected) : null;
    return issue != null ? (fieldRefs.current[issueField(issue)] ?? null) : null;
  }, [selected]);
  const focusIssue = useCallback(() => issueInput()?.focus(), [issueInput]);

  // A newly selected entry with an issue shows the field to fix (marked in
  // the editor, which scrolls to it) once its editor is shown; a newer
  // selection cancels the pending frame. The field takes the focus only when
  // the entry was chosen by a click on its row, or by Save & Next from the
  // editor: a selection made with the keys leaves the focus in the list, so
  // the next arrow key moves on rather than changing the field's value.
  // Only the editor scrolls: where the list and the editor are stacked in a
  // short window, the page stays on the row just chosen.
  const focusIssueNext = useRef(false);
  const showIssueInEditor = useRef<() => void>(() => undefined);
  showIssueInEditor.current = () => {
    const focus = focusIssueNext.current;
    focusIssueNext.current = false;
    const input = issueInput();
    if (input == null) return;
    if (focus) input.focus({ preventScroll: true });
    const editor = input.closest<HTMLElement>(".adjustment-editor");
    if (editor != null) scrollIntoBox(input, editor);
  };
  const editorReady = working != null && effectiveKey != null && entryKey(working) === effectiveKey;
  useEffect(() => {
    if (effectiveKey == null || !editorReady) return;
    const frame = requestAnimationFrame(() => showIssueInEditor.current());
    return () => cancelAnimationFrame(frame);
  }, [effectiveKey, editorReady]);

  // A write disables the control that started it, or takes it away with the
  // bulk bar, the notice or a dialog, and the focus falls to the page's body,
  // where the view's keys do not reach; once the write is over it goes back
  // into the view (after the selection it moved to has been drawn).
  const rootRef = useRef<HTMLDivElement>(null);
  const lastFocus = useRef<LastFocus | null>(null);
  const wasBusy = useRef(false);
  useEffect(() => {
    if (busy) {
      wasBusy.current = true;
      return;
    }
    if (!wasBusy.current) return;
    wasBusy.current = false;
    const frame = requestAnimationFrame(() => {
      const root = rootRef.current;
      const active = document.activeElement;
      if (root == null || (active != null && active !== document.body && active.isConnected)) return;
      focusAfterWrite(root, lastFocus.current)?.focus({ preventScroll: true });
    });
    return () => cancelAnimationFrame(frame);
  }, [busy]);
  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const element = event.target;
    if (element instanceof HTMLElement) lastFocus.current = { element, inEditor: element.closest(".adjustment-editor-card") != null };
  };

  // Chip history: depends only on the tournament and its hand count.
  const chipId = selected?.tournamentId ?? null;
  const chipHands = selected?.handsCount ?? 0;
  useEffect(() => {
    if (chipId == null || chipHands <= 0) {
      setChips(null);
      return;
    }
    let live = true;
    backendClient.getChipHistory(chipId, 1000).then(
      (points) => {
        if (live) setChips({ id: chipId, points });
      },
      () => {
        if (live) setChips({ id: chipId, points: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [chipId, chipHands]);
  const chipPoints = chips != null && chips.id === chipId ? chips.points : null;

  const endLastHand = () => {
    const last = chipPoints != null && chipPoints.length > 0 ? chipPoints[chipPoints.length - 1] : null;
    if (last != null) save.changeWorking({ endTime: last.t });
  };

  // A bulk change starts from each entry as stored. When it covers the
  // selected entry with unsaved edits, the dialog asks first (the editor
  // would otherwise write the old values back); the change then waits for
  // the render that holds what the save or the discard left.
  const [queuedBulk, setQueuedBulk] = useState<BulkAction | null>(null);
  const applyBulk = (action: BulkAction) => {
    const plan = bulkPlan(selectedEntries(rows, bulk), action);
    if (plan == null) return;
    list.clearBulk();
    if (action.kind === "set") setBulkValue("");
    void save.run(plan.adjustments, plan.prevs, plan.label);
  };
  const applyQueued = useRef(applyBulk);
  applyQueued.current = applyBulk;
  useEffect(() => {
    if (queuedBulk == null) return;
    setQueuedBulk(null);
    applyQueued.current(queuedBulk);
  }, [queuedBulk]);
  const runBulk = (action: BulkAction) => {
    if (unsaved && effectiveKey != null && bulk.has(effectiveKey)) save.askBeforeBulk(() => setQueuedBulk(action));
    else applyBulk(action);
  };

  const onRowClick = (event: MouseEvent, index: number, key: string) => {
    if (event.shiftKey) {
      event.preventDefault();
      list.extendBulk(index);
    } else if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      list.toggleBulk(index, key);
    } else {
      list.setAnchor(index);
      focusIssueNext.current = true;
      requestSwitch(key);
    }
  };

  const onRowOpen = (key: string) => {
    focusIssueNext.current = false;
    requestSwitch(key);
  };

  const saveAndNext = () => {
    focusIssueNext.current = document.activeElement?.closest(".adjustment-editor-card") != null;
    save.saveAndNext();
  };

  const onCheck = (event: MouseEvent, index: number, key: string) => {
    if (event.shiftKey) list.extendBulk(index);
    else list.toggleBulk(index, key);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented) return;
    const target = event.target as HTMLElement;
    // Keys inside the dialogs are theirs.
    if (target.closest?.('[role="dialog"]') != null) return;
    const stepsValue = arrowsChangeValue(target);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      // Text fields keep these keys for their caret.
      if (isField(target) && !stepsValue) return;
      if (stepsValue) event.preventDefault();
      const key = arrowTarget(filtered, effectiveKey, event.key === "ArrowDown" ? 1 : -1);
      if (key == null) return;
      event.preventDefault();
      focusIssueNext.current = false;
      list.reveal(key);
      requestSwitch(key);
    } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      if (stepsValue && target instanceof HTMLSelectElement) event.preventDefault();
    } else if (event.key === "Enter") {
      if (target.tagName === "TEXTAREA" || target.tagName === "BUTTON") return;
      if (selected == null || busy) return;
      event.preventDefault();
      saveAndNext();
    }
  };

  const sortBy = (field: AdjustSortField) => update(nextSort({ sortField, sortDir }, field));
  const records = filtersCleared(state);
  const baseCurrency = snapshot.config.baseCurrency;

  return (
    <div ref={rootRef} className="page-adjustments stack-sm" onKeyDown={onKeyDown} onFocus={onFocus}>
      <section className="adjustments-hero retro-card">
        <div>
          <div className="text-muted overline">Local Database</div>
          <h1>Adjustments</h1>
          <div className="adjustment-hero-hint">↑ ↓ move · Enter saves &amp; jumps to next</div>
        </div>
        <div className="adjustment-summary-grid">
          <AdjustCounter
            label="Needs Info"
            value={counts.needsInfo}
            tone={counts.needsInfo !== 0 ? "bounty" : undefined}
            active={issueFilter === "needsInfo"}
            onClick={() => update({ issueFilter: issueFilter === "needsInfo" ? "all" : "needsInfo", statusFilter: "all" })}
          />
          <AdjustCounter
            label="Open"
            value={counts.open}
            active={statusFilter === "open"}
            onClick={() => update({ statusFilter: statusFilter === "open" ? "all" : "open", issueFilter: "all" })}
          />
          <AdjustCounter
            label="Finished"
            value={counts.finished}
            tone="profit"
            active={statusFilter === "finished"}
            onClick={() => update({ statusFilter: statusFilter === "finished" ? "all" : "finished", issueFilter: "all" })}
          />
          <AdjustCounter label="Records" value={counts.all} active={records} onClick={() => update(clearedFilters(state))} />
        </div>
      </section>

      <section className="adjustments-grid">
        <div className="retro-card table-card adjustment-list-card">
          <div className="table-toolbar adjustment-table-toolbar">
            <div>
              <strong>Tournaments</strong>
              <div className="table-sub">
                {countLine(shownPage, pageSize, pageRows.length, filtered.length, rows.length, (n) => formatNumber(n))}
              </div>
            </div>
            <div className="adjustment-toolbar-actions">
              <button
                type="button"
                className={showBase ? "btn-zine compact active" : "btn-zine compact"}
                title={`When on, converts every amount to your base currency (${baseCurrency}). When off, shows each tournament in its own currency.`}
                onClick={() => update({ showBase: !showBase })}
              >
                <Coins size={15} />
                {`Show in ${baseCurrency}`}
              </button>
              <label className="table-search adjustment-search">
                <Search size={15} />
                <input
                  aria-label="Search adjustments"
                  placeholder="Search name, ID, game, issue..."
                  value={query}
                  onChange={(event) => update({ query: event.target.value })}
                />
              </label>
            </div>
          </div>

          <div className="adjustment-filter-row">
            <label className="adjustment-filter-field">
              <span>Status</span>
              <select
                value={statusFilter}
                onChange={(event) => update({ statusFilter: event.target.value as AdjustState["statusFilter"] })}
              >
                <option value="all">All</option>
                <option value="open">Open</option>
                <option value="finished">Finished</option>
              </select>
            </label>
            <label className="adjustment-filter-field">
              <span>Data</span>
              <select
                value={issueFilter}
                onChange={(event) => update({ issueFilter: event.target.value as AdjustState["issueFilter"] })}
              >
                <option value="all">All</option>
                <option value="needsInfo">Needs Info</option>
                <option value="complete">Complete</option>
              </select>
            </label>
            <label className="adjustment-filter-field">
              <span>Start Date</span>
              <input type="date" value={startDate} onChange={(event) => update({ startDate: event.target.value })} />
            </label>
            <label className="adjustment-filter-field">
              <span>End Date</span>
              <input type="date" value={endDate} onChange={(event) => update({ endDate: event.target.value })} />
            </label>
            <label className="adjustment-filter-field">
              <span>Rows</span>
              <select
                value={pageSize}
                onChange={(event) => update({ pageSize: Number(event.target.value) as PageSize })}
              >
                {pageSizes.map((size) => (
                  <option key={size} value={size}>
                    {size}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className="btn-zine compact adjustment-clear-filters"
              onClick={() => update(clearedFilters(state))}
            >
              <RotateCcw size={15} />
              Clear
            </button>
          </div>

          {bulk.size > 0 ? (
            <BulkBar
              count={bulk.size}
              busy={busy}
              field={bulkField}
              value={bulkValue}
              onField={(next) => {
                // A value typed for one field means nothing for another.
                setBulkField(next);
                setBulkValue("");
              }}
              onValue={setBulkValue}
              onComplete={() => runBulk({ kind: "complete" })}
              onNoCash={() => runBulk({ kind: "noCash" })}
              onApply={() => runBulk({ kind: "set", field: bulkField, value: bulkValue })}
              onClear={list.clearBulk}
            />
          ) : null}

          <AdjustTable
            rows={pageRows}
            selectedKey={effectiveKey}
            dirty={unsaved}
            bulk={bulk}
            allChecked={allChecked(bulk, pageKeys)}
            showBase={showBase}
            sortField={sortField}
            sortDir={sortDir}
            needsInfoFilter={issueFilter === "needsInfo"}
            onSort={sortBy}
            onRowClick={onRowClick}
            onRowOpen={onRowOpen}
            onCheck={onCheck}
            onCheckAll={list.checkPage}
            onShowAll={() => update({ issueFilter: "all" })}
          />

          <div className="adjustment-table-footer">
            <span>{`Page ${formatNumber(shownPage + 1)} of ${formatNumber(pages)}`}</span>
            <div className="adjustment-page-actions">
              <button
                type="button"
                className="btn-zine compact"
                disabled={shownPage === 0}
                onClick={() => list.setPageIndex(shownPage - 1)}
              >
                Previous
              </button>
              <button
                type="button"
                className="btn-zine compact"
                disabled={shownPage >= pages - 1}
                onClick={() => list.setPageIndex(shownPage + 1)}
              >
                Next
              </button>
            </div>
          </div>
        </div>

        <AdjustEditor
          selected={selected}
          working={current}
          unsaved={unsaved}
          busy={busy}
          message={message}
          chipPoints={chipPoints}
          fieldRefs={fieldRefs}
          onChange={save.changeWorking}
          onJumpToIssue={focusIssue}
          onMarkCompleted={() => current != null && selected != null && saveWorking(markCompleted(current, selected), "Marked complete")}
          onNoCash={() => current != null && selected != null && saveWorking(markNoCash(current, selected), "Marked no cash")}
          onReopenLive={() => current != null && saveWorking(reopenLive(current), "Reopened live")}
          onEndLastHand={endLastHand}
          onRevert={save.revert}
          onReset={() => void actions.reset()}
          onSave={save.save}
          onSaveNext={saveAndNext}
          onRemove={() => selected != null && setRemoving(selected)}
        />
      </section>

      {removing != null ? (
        <RemoveTournamentDialog
          busy={busy}
          entry={removing}
          onCancel={() => {
            if (!busy) setRemoving(null);
          }}
          onConfirm={() => void actions.confirmRemove()}
        />
      ) : null}
      {/* Above Remove: the window's close can ask while Remove is open. */}
      {pendingSwitch != null ? (
        <UnsavedChangesDialog
          busy={busy}
          wording={unsavedWording(pendingSwitch)}
          onSave={save.saveSwitch}
          onDiscard={save.discardSwitch}
          onCancel={save.cancelSwitch}
        />
      ) : null}
      {undo != null ? (
        <UndoToast label={undo.label} busy={busy} onUndo={save.runUndo} onDismiss={() => save.setUndo(null)} />
      ) : null}
    </div>
  );
}
