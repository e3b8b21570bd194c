import { useEffect, useMemo, useRef, useState } from "react";
import type { TournamentRow } from "../../backend/types";
import { perList } from "../../components/perList";
import { entryKey, filterAdjustRows, findEntry, pageCount, pageOfIndex, type AdjustFilters } from "./adjustRows";
import type { AdjustState } from "./adjustState";
import { addRange, setPageChecked, toggleKey } from "./bulkSelection";

// Kept with the snapshot's entries: the view is built anew each time it is
// shown and renders again on every edit, while its filtered list and
// selected entry change only with the entries or a filter.
const filteredOf = perList(
  (entries: readonly TournamentRow[], filters: AdjustFilters) => filterAdjustRows(entries, filters),
  (filters) =>
    JSON.stringify([filters.query, filters.statusFilter, filters.issueFilter, filters.startDate, filters.endDate, filters.sortField, filters.sortDir]),
  8,
);
const entryOf = perList(findEntry, (key: string) => key);

/**
 * The Adjust list's filtered rows and page, the selected entry (kept in the
 * stored state) and the entries checked for a bulk change.
 */
export function useAdjustSelection(
  rows: readonly TournamentRow[],
  state: AdjustState,
  update: (patch: Partial<AdjustState>) => void,
) {
  const [pageIndex, setPageIndex] = useState(0);
  const [bulk, setBulk] = useState<Set<string>>(() => new Set());
  const [anchor, setAnchor] = useState<number | null>(null);
  const [reveal, setReveal] = useState<string | null>(null);

  const { query, statusFilter, issueFilter, startDate, endDate, sortField, sortDir, pageSize, selectedKey } = state;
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

  // Show the page of an entry once it is in the filtered list.
  useEffect(() => {
    if (reveal == null) return;
    const at = filtered.findIndex((row) => entryKey(row) === reveal);
    if (at >= 0) setPageIndex(pageOfIndex(at, pageSize));
    setReveal(null);
  }, [reveal, filtered, pageSize]);

  return {
    filtered,
    pages,
    shownPage,
    setPageIndex,
    pageRows,
    pageKeys,
    effectiveKey,
    selected,
    select: (key: string | null) => update({ selectedKey: key }),
    /** Shows the page of that entry once the filtered list holds it. */
    reveal: setReveal,
    bulk,
    setAnchor,
    clearBulk: () => setBulk(new Set()),
    /** Checks the page's rows from the anchor to index (shift). */
    extendBulk: (index: number) => {
      setBulk((prev) => addRange(prev, pageKeys, anchor, index));
      setAnchor(index);
    },
    toggleBulk: (index: number, key: string) => {
      setBulk((prev) => toggleKey(prev, key));
      setAnchor(index);
    },
    checkPage: (checked: boolean) => setBulk((prev) => setPageChecked(prev, pageKeys, checked)),
  };
}
