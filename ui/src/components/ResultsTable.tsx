import { Search } from "lucide-react";
import { useLayoutEffect, useRef, useState, type UIEvent } from "react";
import type { TournamentRow } from "../backend/types";
import { formatNumber } from "../format";
import {
  nextResultSort,
  searchResultRows,
  sortResultRows,
  visibleResultRows,
  type ResultSortDirection,
  type ResultSortField,
  type ResultValueMode,
} from "./resultsTableModel";
import { perList } from "./perList";
import { ResultsTableRow } from "./ResultsTableRow";
import { emptyWindow, rowWindow, windowThreshold } from "./rowWindow";
import { useNear } from "./useNear";
import { TableSpacer } from "./TableSpacer";
import { SortHeader } from "./SortHeader";

export interface ResultsTableProps {
  tournaments: readonly TournamentRow[];
  title?: string;
  valueMode?: ResultValueMode;
  initialLimit?: number;
  highlightRow?: (row: TournamentRow) => boolean;
}

// Kept with the list: a table shown again on the same entries (a view coming
// back, a chart's click re-rendering the Query Lab) neither searches nor sorts anew.
const matchingRows = perList(
  (rows: readonly TournamentRow[], search: string) => searchResultRows(rows, search),
  (search) => search.trim().toLowerCase(),
  8,
);
const sortedRows = perList(
  (rows: readonly TournamentRow[], field: ResultSortField, direction: ResultSortDirection) => sortResultRows(rows, field, direction),
  (field, direction) => `${field}|${direction}`,
);

const columns: ReadonlyArray<{ field: ResultSortField; label: string; right?: boolean }> = [
  { field: "time", label: "Time" },
  { field: "name", label: "Tournament" },
  { field: "place", label: "Place" },
  { field: "buyIn", label: "Buy-in", right: true },
  { field: "bounty", label: "Bounty", right: true },
  { field: "prize", label: "Prize", right: true },
  { field: "profit", label: "Net", right: true },
];

export function ResultsTable({ tournaments, title = "Archive", valueMode = "money", initialLimit, highlightRow }: ResultsTableProps) {
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<{ field: ResultSortField; direction: ResultSortDirection }>({
    field: "profit",
    direction: "desc",
  });
  const [showAll, setShowAll] = useState(false);
  // "Show All" applies to the list it was pressed on: a new list, limit or search resets it.
  const [shownFor, setShownFor] = useState({ tournaments, initialLimit, search });
  if (shownFor.tournaments !== tournaments || shownFor.initialLimit !== initialLimit || shownFor.search !== search) {
    setShownFor({ tournaments, initialLimit, search });
    setShowAll(false);
  }

  const matching = matchingRows(tournaments, search);
  // A long list (the Query Lab's has no limit) renders only the rows in view
  // of the scroll box, with blank rows standing for the others; while the box
  // is far from the viewport it renders none of them, and sorts nothing.
  const scrollBox = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ top: 0, viewport: 640 });
  const [rowHeight, setRowHeight] = useState(0);
  let visible = visibleResultRows(matching, search, initialLimit, showAll);
  const windowed = visible.rows.length > windowThreshold;
  // A short list renders every row wherever it is.
  const near = useNear(scrollBox, windowed) || !windowed;
  if (near) visible = visibleResultRows(sortedRows(matching, sort.field, sort.direction), search, initialLimit, showAll);
  const cut = visible.rows.length < visible.total;
  const slice = near ? rowWindow(visible.rows.length, scroll.top, scroll.viewport, rowHeight) : emptyWindow(visible.rows.length, rowHeight);
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    if (!windowed) return;
    const box = event.currentTarget;
    setScroll({ top: box.scrollTop, viewport: box.clientHeight || 640 });
  };
  useLayoutEffect(() => {
    if (!windowed) return;
    const rows = scrollBox.current?.querySelectorAll<HTMLTableRowElement>("tbody tr[data-row]");
    if (!rows || rows.length === 0) return;
    const measured = (rows[rows.length - 1].offsetTop - rows[0].offsetTop) / Math.max(1, rows.length - 1);
    if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) setRowHeight(measured);
  }, [windowed, near, slice.start, rowHeight]);
  const shownRows = windowed ? visible.rows.slice(slice.start, slice.end) : visible.rows;

  return (
    <div className="retro-card table-card">
      <div className="table-toolbar">
        <strong>{title}</strong>
        <span>{cut ? `${formatNumber(visible.rows.length)} of ${formatNumber(visible.total)} records` : `${formatNumber(visible.total)} records`}</span>
        {visible.limited ? (
          <button type="button" className="btn-zine compact" onClick={() => setShowAll((value) => !value)}>
            {showAll ? `Show First ${formatNumber(initialLimit)}` : "Show All"}
          </button>
        ) : null}
        <label className="table-search">
          <Search size={14} />
          <input
            type="text"
            aria-label={`Search ${title}`}
            placeholder="Search..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
      </div>
      <div className="table-scroll" ref={scrollBox} onScroll={onScroll}>
        <table>
          <thead>
            <tr>
              {columns.map((column) => (
                <SortHeader
                  key={column.field}
                  label={column.label}
                  right={column.right}
                  active={sort.field === column.field}
                  direction={sort.direction}
                  onClick={() => setSort((current) => nextResultSort(current, column.field))}
                />
              ))}
            </tr>
          </thead>
          <tbody>
            {visible.rows.length === 0 ? (
              <tr>
                <td className="empty-cell" colSpan={columns.length}>
                  No tournaments match.
                </td>
              </tr>
            ) : (
              <>
                {windowed && slice.before > 0 ? <TableSpacer columns={columns.length} height={slice.before} /> : null}
                {/* Keeps the striping of even rows in place as the window moves. */}
                {windowed && slice.start > 0 && slice.start % 2 === 0 ? <TableSpacer columns={columns.length} height={0} /> : null}
                {shownRows.map((row) => (
                  <ResultsTableRow key={`${row.tournamentId}|${row.entryNumber}`} row={row} valueMode={valueMode} highlighted={highlightRow?.(row) ?? false} />
                ))}
                {windowed && slice.after > 0 ? <TableSpacer columns={columns.length} height={slice.after} /> : null}
              </>
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
