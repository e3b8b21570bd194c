import { Search } from "lucide-react";
import { useMemo, useState } from "react";
import type { TournamentRow } from "../backend/types";
import {
  nextResultSort,
  searchResultRows,
  sortResultRows,
  visibleResultRows,
  type ResultSortDirection,
  type ResultSortField,
  type ResultValueMode,
} from "./resultsTableModel";
import { ResultsTableRow } from "./ResultsTableRow";
import { SortHeader } from "./SortHeader";

export interface ResultsTableProps {
  tournaments: readonly TournamentRow[];
  title?: string;
  valueMode?: ResultValueMode;
  initialLimit?: number;
  highlightRow?: (row: TournamentRow) => boolean;
}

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

  const matching = useMemo(() => searchResultRows(tournaments, search), [tournaments, search]);
  const sorted = useMemo(() => sortResultRows(matching, sort.field, sort.direction), [matching, sort]);
  const visible = visibleResultRows(sorted, search, initialLimit, showAll);
  const cut = visible.rows.length < visible.total;

  return (
    <div className="retro-card table-card">
      <div className="table-toolbar">
        <strong>{title}</strong>
        <span>{cut ? `${visible.rows.length} of ${visible.total} records` : `${visible.total} records`}</span>
        {visible.limited ? (
          <button type="button" className="btn-zine compact" onClick={() => setShowAll((value) => !value)}>
            {showAll ? `Show First ${initialLimit}` : "Show All"}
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
      <div className="table-scroll">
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
              visible.rows.map((row) => (
                <ResultsTableRow key={`${row.tournamentId}|${row.entryNumber}`} row={row} valueMode={valueMode} highlighted={highlightRow?.(row) ?? false} />
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
