import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Coins, RotateCcw, Search } from "lucide-react";
import type { ChipPoint, TournamentAdjustment, TournamentRow } from "../../backend/types";
import { errorText } from "../../shell/errorText";
import type { ViewId } from "../../format/defaults";
import type { AdjustViewProps } from "../types";
import { backendClient } from "../../backend/client";
import { perList } from "../../components/perList";
import { formatNumber } from "../../format";
import { AdjustCounter } from "./AdjustCounter";
import { AdjustEditor, type FieldRefs } from "./AdjustEditor";
import {
  adjustCounts,
  arrowTarget,
  countLine,
  entryKey,
  filterAdjustRows,
  findEntry,
  issueField,
  nextEntryKey,
  nextSort,
  pageCount,
  pageOfIndex,
  tournamentIssue,
  type AdjustFilters,
  type AdjustSortField,
} from "./adjustRows";
import { clearedFilters, filtersCleared, readAdjustState, writeAdjustState, type AdjustState, type PageSize } from "./adjustState";
import { AdjustTable } from "./AdjustTable";
import {
  bulkPlan,
  hasUnsavedChanges,
  markCompleted,
  markNoCash,
  reopenLive,
  selectedEntries,
  toAdjustment,
  undoLabel,
  type BulkAction,
  type BulkField,
} from "./adjustment";
import { BulkBar } from "./BulkBar";
import { addRange, allChecked, setPageChecked, toggleKey } from "./bulkSelection";
import { RemoveTournamentDialog } from "./RemoveTournamentDialog";
import { saveAdjustments, type SaveOptions, type UndoRecord } from "./saveSequence";
import { UndoToast } from "./UndoToast";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

const pageSizes: PageSize[] = [50, 100, 250];

/** Scrolls box (and nothing around it) so that element is in its view. */
function scrollIntoBox(element: Element, box: Element | null) {
  if (box == null) return;
  const at = element.getBoundingClientRect();
  const view = box.getBoundingClientRect();
  if (at.top < view.top) box.scrollTop -= view.top - at.top;
  else if (at.bottom > view.bottom) box.scrollTop += Math.min(at.bottom - view.bottom, at.top - view.top);
}

function isField(target: EventTarget | null): boolean {
  const tag = (target as HTMLElement | null)?.tagName;
  return tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA";
}

// Kept with the snapshot's entries: the view is built anew each time it is
// shown and renders again on every edit, while its counters, filtered list
// and selected entry change only with the entries or a filter.
const countsOf = perList(adjustCounts);
const filteredOf = perList(
  (entries: readonly TournamentRow[], filters: AdjustFilters) => filterAdjustRows(entries, filters),
  (filters) =>
    JSON.stringify([filters.query, filters.statusFilter, filters.issueFilter, filters.startDate, filters.endDate, filters.sortField, filters.sortDir]),
  8,
);
const entryOf = perList(findEntry, (key: string) => key);

// What waits in the Unsaved changes dialog: another entry, or another view.
type PendingSwitch = { entry: string } | { view: ViewId };

export function AdjustView({ snapshot, onRefresh, onError, onGuardLeave, onLeave }: AdjustViewProps) {
  const [state, setState] = useState<AdjustState>(readAdjustState);
  const [pageIndex, setPageIndex] = useState(0);
  const [bulk, setBulk] = useState<Set<string>>(() => new Set());
  const [anchor, setAnchor] = useState<number | null>(null);
  const [pendingSwitch, setPendingSwitch] = useState<PendingSwitch | null>(null);
  const [reveal, setReveal] = useState<string | null>(null);

  const [working, setWorking] = useState<TournamentAdjustment | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [undo, setUndo] = useState<UndoRecord | null>(null);
  const [removing, setRemoving] = useState<TournamentRow | null>(null);
  const [bulkField, setBulkField] = useState<BulkField>("buyIn");
  const [bulkValue, setBulkValue] = useState("");
  const [chips, setChips] = useState<{ id: string; points: readonly ChipPoint[] } | null>(null);
  // The user's edits to the working copy that no write has carried yet: a new
  // token with every edit, none without edits. A write that carries the working
  // copy drops them on success only while the token is still the one it carried,
  // so an edit made after it was sent, or on another entry, stays.
  const edits = useRef<number | null>(null);
  const editCount = useRef(0);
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
  const { query, statusFilter, issueFilter, startDate, endDate, sortField, sortDir, pageSize, selectedKey, showBase } =
    state;
  const filtered = filteredOf(rows, { query, statusFilter, issueFilter, startDate, endDate, sortField, sortDir });

  // A change of a filter, the sort or the page size goes back to the first page; new data does not.
  const firstFilterRender = useRef(true);
  useEffect(() => {
    if (firstFilterRender.current) {
      firstFilterRender.current = false;
      return;
    }
    setPageIndex(0);
  }, [query, statusFilter, issueFilter, startDate, endDate, sortField, sortDir, pageSize]);

  const pages = pageCount(filtered.length, pageSize);
  const shownPage = Math.min(pageIndex, pages - 1);
  useEffect(() => {
    if (pageIndex > shownPage) setPageIndex(shownPage);
  }, [pageIndex, shownPage]);
  const pageRows = useMemo(
    () => filtered.slice(shownPage * pageSize, shownPage * pageSize + pageSize),
    [filtered, shownPage, pageSize],
  );
  const pageKeys = useMemo(() => pageRows.map(entryKey), [pageRows]);

  // The selected entry is looked up among all entries, so the editor keeps one the filters hide.
  const named = selectedKey != null ? entryOf(rows, selectedKey) : null;
  const effectiveKey = named != null ? selectedKey : (pageKeys[0] ?? null);
  const selected = effectiveKey != null ? entryOf(rows, effectiveKey) : null;
  useEffect(() => {
    if (effectiveKey !== selectedKey) update({ selectedKey: effectiveKey });
  }, [effectiveKey, selectedKey, update]);

  // Upkeep of the working copy on every new selection or snapshot.
  useEffect(() => {
    setWorking((prev) => {
      if (selected == null) {
        edits.current = null;
        return null;
      }
      if (prev != null && entryKey(prev) === entryKey(selected) && edits.current != null) return prev;
      edits.current = null;
      return toAdjustment(selected);
    });
  }, [selected]);

  const current = working != null && selected != null && entryKey(working) === entryKey(selected) ? working : null;
  const unsaved = hasUnsavedChanges(current, selected);

  // Leaving the view drops the editor's state, so a tab click with unsaved
  // edits asks first, as a row switch does.
  const unsavedNow = useRef(unsaved);
  unsavedNow.current = unsaved;
  useEffect(() => {
    if (onGuardLeave == null) return;
    onGuardLeave((next) => {
      if (next === "adjustments" || !unsavedNow.current) return false;
      setPendingSwitch({ view: next });
      return true;
    });
    return () => onGuardLeave(null);
  }, [onGuardLeave]);

  // Show the page of an entry once it is in the filtered list.
  useEffect(() => {
    if (reveal == null) return;
    const at = filtered.findIndex((row) => entryKey(row) === reveal);
    if (at >= 0) setPageIndex(pageOfIndex(at, pageSize));
    setReveal(null);
  }, [reveal, filtered, pageSize]);

  const issueInput = useCallback(() => {
    const issue = selected != null ? tournamentIssue(selected) : null;
    return issue != null ? (fieldRefs.current[issueField(issue)] ?? null) : null;
  }, [selected]);
  const focusIssue = useCallback(() => issueInput()?.focus(), [issueInput]);

  // A newly selected entry with an issue puts the focus on the field to fix,
  // once its editor is shown; a newer selection cancels the pending frame.
  // Only the editor scrolls to it: where the list and the editor are stacked
  // in a short window, the page stays on the row just chosen.
  const focusIssueInEditor = useRef<() => void>(() => undefined);
  focusIssueInEditor.current = () => {
    const input = issueInput();
    if (input == null) return;
    input.focus({ preventScroll: true });
    scrollIntoBox(input, input.closest(".adjustment-editor"));
  };
  const editorReady = working != null && effectiveKey != null && entryKey(working) === effectiveKey;
  useEffect(() => {
    if (effectiveKey == null || !editorReady) return;
    const frame = requestAnimationFrame(() => focusIssueInEditor.current());
    return () => cancelAnimationFrame(frame);
  }, [effectiveKey, editorReady]);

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

  const select = (key: string | null) => update({ selectedKey: key });

  const requestSwitch = (key: string) => {
    if (unsaved && key !== effectiveKey) setPendingSwitch({ entry: key });
    else select(key);
  };

  const run = (
    adjustments: TournamentAdjustment[],
    prevs: TournamentAdjustment[],
    label: string,
    options: SaveOptions & { carriesWorking?: boolean } = {},
  ) => {
    const carried = edits.current;
    return saveAdjustments(
      {
        send: backendClient.adjustTournament,
        setBusy,
        setMessage,
        setUndo,
        onError,
        refresh: async () => {
          if (options.carriesWorking && edits.current === carried) edits.current = null;
          await onRefresh();
        },
        advance: (key) => {
          // Edits made while the write was under way are not dropped by moving on.
          if (edits.current != null) {
            setPendingSwitch({ entry: key });
            return;
          }
          select(key);
          setReveal(key);
        },
      },
      adjustments,
      prevs,
      label,
      options,
    );
  };

  const saveWorking = (adjustment: TournamentAdjustment, label: string, advanceKey: string | null = null) => {
    if (selected == null) return Promise.resolve(false);
    return run([adjustment], [toAdjustment(selected)], label, { advanceKey, carriesWorking: true });
  };

  // Save & switch to another view: it opens once the save succeeded, unless
  // the working copy took new edits meanwhile, which are asked about again.
  const saveAndLeave = async (view: ViewId) => {
    if (current == null) return;
    if (!(await saveWorking(current, "Saved"))) return;
    if (edits.current != null) setPendingSwitch({ view });
    else onLeave?.(view);
  };

  const save = () => {
    if (current != null) void saveWorking(current, "Saved");
  };

  const saveAndNext = () => {
    if (selected == null || current == null) return;
    const next = nextEntryKey(filtered, effectiveKey);
    if (unsaved) {
      void saveWorking(current, "Saved", next);
    } else if (next != null) {
      select(next);
      setReveal(next);
    }
  };

  const changeWorking = (patch: Partial<TournamentAdjustment>) => {
    if (current == null) return;
    editCount.current += 1;
    edits.current = editCount.current;
    setWorking({ ...current, ...patch });
    setMessage(null);
  };

  const revert = () => {
    if (selected == null) return;
    edits.current = null;
    setWorking(toAdjustment(selected));
    setMessage(null);
  };

  const endLastHand = () => {
    const last = chipPoints != null && chipPoints.length > 0 ? chipPoints[chipPoints.length - 1] : null;
    if (last != null) changeWorking({ endTime: last.t });
  };

  const reset = async () => {
    if (selected == null) return;
    if (unsaved && !window.confirm("Discard unsaved edits and reset this row to the imported summary?")) return;
    const held = toAdjustment(selected);
    // The confirmation discards the edits made so far, not those made meanwhile.
    const discarded = edits.current;
    setBusy(true);
    setMessage(null);
    try {
      await backendClient.resetTournamentFromImport(selected.tournamentId, selected.entryNumber);
      if (edits.current === discarded) edits.current = null;
      setUndo({ prevs: [held], label: "Reset to imported summary" });
      setMessage("Reset to imported");
      onError(null);
      await onRefresh();
    } catch (error) {
      onError(errorText(error));
      setMessage("Reset failed");
    } finally {
      setBusy(false);
    }
  };

  const confirmRemove = async () => {
    if (removing == null) return;
    setBusy(true);
    try {
      await backendClient.deleteTournament(removing.tournamentId, removing.entryNumber);
      setRemoving(null);
      select(null);
      // The editor moves on to another entry: neither this message nor an
      // earlier action's undo belongs to it.
      setMessage(null);
      setUndo(null);
      onError(null);
      await onRefresh();
    } catch (error) {
      onError(errorText(error));
      setMessage("Delete failed");
    } finally {
      setBusy(false);
    }
  };

  const runBulk = (action: BulkAction) => {
    const plan = bulkPlan(selectedEntries(rows, bulk), action);
    if (plan == null) return;
    setBulk(new Set());
    if (action.kind === "set") setBulkValue("");
    void run(plan.adjustments, plan.prevs, plan.label);
  };

  const runUndo = () => {
    if (undo == null) return;
    const record = undo;
    setUndo(null);
    void run(record.prevs, [], undoLabel(record.label), { track: false });
  };

  const onRowClick = (event: MouseEvent, index: number, key: string) => {
    if (event.shiftKey) {
      event.preventDefault();
      setBulk((prev) => addRange(prev, pageKeys, anchor, index));
      setAnchor(index);
    } else if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      setBulk((prev) => toggleKey(prev, key));
      setAnchor(index);
    } else {
      setAnchor(index);
      requestSwitch(key);
    }
  };

  const onCheck = (event: MouseEvent, index: number, key: string) => {
    if (event.shiftKey) setBulk((prev) => addRange(prev, pageKeys, anchor, index));
    else setBulk((prev) => toggleKey(prev, key));
    setAnchor(index);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented) return;
    const target = event.target as HTMLElement;
    // Keys inside the dialogs are theirs.
    if (target.closest?.('[role="dialog"]') != null) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      if (isField(target)) return;
      const key = arrowTarget(filtered, effectiveKey, event.key === "ArrowDown" ? 1 : -1);
      if (key == null) return;
      event.preventDefault();
      setReveal(key);
      requestSwitch(key);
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
    <div className="page-adjustments stack-sm" onKeyDown={onKeyDown}>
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
              onClear={() => setBulk(new Set())}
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
            onRowOpen={requestSwitch}
            onCheck={onCheck}
            onCheckAll={(checked) => setBulk((prev) => setPageChecked(prev, pageKeys, checked))}
            onShowAll={() => update({ issueFilter: "all" })}
          />

          <div className="adjustment-table-footer">
            <span>{`Page ${formatNumber(shownPage + 1)} of ${formatNumber(pages)}`}</span>
            <div className="adjustment-page-actions">
              <button
                type="button"
                className="btn-zine compact"
                disabled={shownPage === 0}
                onClick={() => setPageIndex(shownPage - 1)}
              >
                Previous
              </button>
              <button
                type="button"
                className="btn-zine compact"
                disabled={shownPage >= pages - 1}
                onClick={() => setPageIndex(shownPage + 1)}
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
          onChange={changeWorking}
          onJumpToIssue={focusIssue}
          onMarkCompleted={() => current != null && selected != null && saveWorking(markCompleted(current, selected), "Marked complete")}
          onNoCash={() => current != null && selected != null && saveWorking(markNoCash(current, selected), "Marked no cash")}
          onReopenLive={() => current != null && saveWorking(reopenLive(current), "Reopened live")}
          onEndLastHand={endLastHand}
          onRevert={revert}
          onReset={() => void reset()}
          onSave={save}
          onSaveNext={saveAndNext}
          onRemove={() => selected != null && setRemoving(selected)}
        />
      </section>

      {pendingSwitch != null ? (
        <UnsavedChangesDialog
          busy={busy}
          onSave={() => {
            setPendingSwitch(null);
            if ("view" in pendingSwitch) void saveAndLeave(pendingSwitch.view);
            else if (current != null) void saveWorking(current, "Saved", pendingSwitch.entry);
          }}
          onDiscard={() => {
            setPendingSwitch(null);
            revert();
            if ("view" in pendingSwitch) onLeave?.(pendingSwitch.view);
            else select(pendingSwitch.entry);
          }}
          onCancel={() => setPendingSwitch(null)}
        />
      ) : null}
      {removing != null ? (
        <RemoveTournamentDialog
          busy={busy}
          entry={removing}
          onCancel={() => {
            if (!busy) setRemoving(null);
          }}
          onConfirm={() => void confirmRemove()}
        />
      ) : null}
      {undo != null ? (
        <UndoToast label={undo.label} busy={busy} onUndo={runUndo} onDismiss={() => setUndo(null)} />
      ) : null}
    </div>
  );
}
