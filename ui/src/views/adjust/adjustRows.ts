// The Adjust list: issues, counters, filters, sort and paging over the
// snapshot's entries. Pure functions, so the view recomputes them only when
// the entries or a filter change.
import type { TournamentRow } from "../../backend/types";
import { sortByNumber, sortByText } from "../../components/keyedSort";
import { perList } from "../../components/perList";
import { timeKey } from "../../components/timeKey";
import { entryLabel } from "../../format";

export type StatusFilter = "all" | "open" | "finished";
export type IssueFilter = "all" | "needsInfo" | "complete";
export type AdjustSortField = "time" | "name" | "status" | "issue" | "buyIn" | "profit" | "finish";
export type SortDir = "asc" | "desc";

export type TournamentIssue =
  | "Missing name"
  | "Missing currency"
  | "Missing buy-in"
  | "Missing end"
  | "Missing place"
  | "Missing field"
  | "Place > field";

export interface AdjustFilters {
  query: string;
  statusFilter: StatusFilter;
  issueFilter: IssueFilter;
  startDate: string;
  endDate: string;
  sortField: AdjustSortField;
  sortDir: SortDir;
}

type EntryId = { tournamentId: string; entryNumber: number };

export function entryKey(entry: EntryId): string {
  return `${entry.tournamentId}:${entry.entryNumber}`;
}

function isSet(text: string | null | undefined): text is string {
  return text != null && text !== "";
}

/** The first set text among endTime, lastPlayedAt and startTime. */
export function entryTime(row: TournamentRow): string | null {
  if (isSet(row.endTime)) return row.endTime;
  if (isSet(row.lastPlayedAt)) return row.lastPlayedAt;
  if (isSet(row.startTime)) return row.startTime;
  return null;
}

export function isFreeroll(row: Pick<TournamentRow, "name" | "tournamentType">): boolean {
  return `${row.name} ${row.tournamentType ?? ""}`.toLowerCase().includes("freeroll");
}

// Rows are immutable snapshot records: an issue is worked out once per row,
// however often the counters, filters and sort ask for it.
const issueCache = new WeakMap<TournamentRow, TournamentIssue | null>();

export function tournamentIssue(row: TournamentRow): TournamentIssue | null {
  let issue = issueCache.get(row);
  if (issue === undefined) {
    issue = findIssue(row);
    issueCache.set(row, issue);
  }
  return issue;
}

function findIssue(row: TournamentRow): TournamentIssue | null {
  if (row.name.trim() === "") return "Missing name";
  if (row.currency.trim() === "") return "Missing currency";
  if (row.buyIn <= 0 && !isFreeroll(row) && !row.adjusted) return "Missing buy-in";
  if (row.status === "Finished") {
    if (!isSet(row.endTime) && !isSet(row.lastPlayedAt)) return "Missing end";
    // 0 counts as set for both: only a missing value is reported.
    if (row.finishPosition == null) return "Missing place";
    if (row.totalPlayers == null) return "Missing field";
    if (row.finishPosition > row.totalPlayers) return "Place > field";
  }
  return null;
}

/** The day an entry is filtered by: its accounting date, else the day of its time. */
export function entryDateKey(row: TournamentRow): string | null {
  if (isSet(row.accountingDate)) return row.accountingDate.slice(0, 10);
  const time = entryTime(row);
  return time == null ? null : time.slice(0, 10);
}

export interface AdjustCounts {
  needsInfo: number;
  open: number;
  finished: number;
  all: number;
}

// The issue and search text of every entry of a list, by position, made
// once per list (a snapshot's list never changes): counting, filtering and
// sorting read them from these arrays.
const listIssues = perList((rows: readonly TournamentRow[]) => rows.map(findIssue));

const listSearchTexts = perList((rows: readonly TournamentRow[]) => {
  const issues = listIssues(rows);
  return rows.map((row, index) =>
    [
      row.name,
      row.tournamentId,
      row.status,
      row.gameType ?? "",
      row.tournamentType ?? "",
      issues[index] ?? "",
      String(row.entryNumber),
    ]
      .join(" ")
      .toLowerCase(),
  );
});

export function adjustCounts(rows: readonly TournamentRow[]): AdjustCounts {
  const counts: AdjustCounts = { needsInfo: 0, open: 0, finished: 0, all: rows.length };
  const issues = listIssues(rows);
  rows.forEach((row, index) => {
    if (issues[index] != null) counts.needsInfo += 1;
    if (row.status === "Finished") counts.finished += 1;
    else counts.open += 1;
  });
  return counts;
}

/** The entry of the list whose `entryKey` is `key`; null when none is. */
export function findEntry(rows: readonly TournamentRow[], key: string): TournamentRow | null {
  // Compared field by field: no key text is made for each entry.
  const split = key.lastIndexOf(":");
  const id = key.slice(0, split);
  const entryNumber = Number(key.slice(split + 1));
  if (split < 0 || String(entryNumber) !== key.slice(split + 1)) return null;
  return rows.find((row) => row.entryNumber === entryNumber && row.tournamentId === id) ?? null;
}

const UNSET_PLACE = 999999;
const collator = new Intl.Collator();

function sortKey(row: TournamentRow, field: AdjustSortField): string | number {
  switch (field) {
    case "name":
      return entryLabel(row);
    case "status":
      return row.status;
    case "issue":
      return tournamentIssue(row) ?? "OK";
    case "buyIn":
      return row.buyIn;
    case "profit":
      return row.profit;
    case "finish":
      return row.finishPosition ?? UNSET_PLACE;
    default:
      return timeKey(entryTime(row));
  }
}

const textFields: ReadonlySet<AdjustSortField> = new Set(["name", "status", "issue"]);

/** The entries the table shows, filtered and sorted (stable: ties keep the snapshot's order). */
export function filterAdjustRows(rows: readonly TournamentRow[], filters: AdjustFilters): TournamentRow[] {
  const q = filters.query.trim().toLowerCase();
  const issues = listIssues(rows);
  const texts = q !== "" ? listSearchTexts(rows) : null;
  const kept: number[] = [];
  rows.forEach((row, index) => {
    const finished = row.status === "Finished";
    if (filters.statusFilter === "open" && finished) return;
    if (filters.statusFilter === "finished" && !finished) return;
    const issue = issues[index];
    if (filters.issueFilter === "needsInfo" && issue == null) return;
    if (filters.issueFilter === "complete" && issue != null) return;
    if (filters.startDate !== "" || filters.endDate !== "") {
      const key = entryDateKey(row);
      if (key == null) return;
      if (filters.startDate !== "" && key < filters.startDate) return;
      if (filters.endDate !== "" && key > filters.endDate) return;
    }
    if (texts != null && !texts[index].includes(q)) return;
    kept.push(index);
  });
  const sign = filters.sortDir === "asc" ? 1 : -1;
  const field = filters.sortField;
  let order: number[];
  if (textFields.has(field)) {
    order = sortByText(kept, (index) => (field === "issue" ? (issues[index] ?? "OK") : String(sortKey(rows[index], field))), collator, sign);
  } else {
    order = sortByNumber(kept, (index) => sortKey(rows[index], field) as number, sign);
  }
  return order.map((index) => rows[index]);
}

/** A click on a sort header: flip on the same field, else text fields start ascending. */
export function nextSort(
  current: { sortField: AdjustSortField; sortDir: SortDir },
  field: AdjustSortField,
): { sortField: AdjustSortField; sortDir: SortDir } {
  if (current.sortField === field) {
    return { sortField: field, sortDir: current.sortDir === "asc" ? "desc" : "asc" };
  }
  const ascending = field === "name" || field === "issue" || field === "status";
  return { sortField: field, sortDir: ascending ? "asc" : "desc" };
}

export function pageCount(filteredCount: number, pageSize: number): number {
  return Math.max(1, Math.ceil(filteredCount / pageSize));
}

export function pageOfIndex(index: number, pageSize: number): number {
  return Math.floor(index / pageSize);
}

/** "101-200 shown // 523 matching // 1,204 records", numbers through the given formatter. */
export function countLine(
  shownPage: number,
  pageSize: number,
  shownRows: number,
  filteredCount: number,
  total: number,
  fmt: (n: number) => string,
): string {
  const shown =
    filteredCount === 0
      ? "0 shown"
      : `${fmt(shownPage * pageSize + 1)}-${fmt(shownPage * pageSize + shownRows)} shown`;
  return `${shown} // ${fmt(filteredCount)} matching // ${fmt(total)} records`;
}

/** ArrowDown / ArrowUp: one step along the filtered list, held at both ends. */
export function arrowTarget(
  filtered: readonly TournamentRow[],
  selectedKey: string | null,
  step: 1 | -1,
): string | null {
  if (filtered.length === 0) return null;
  const at = selectedKey == null ? -1 : filtered.findIndex((row) => entryKey(row) === selectedKey);
  if (at < 0) return entryKey(filtered[0]);
  const next = Math.min(filtered.length - 1, Math.max(0, at + step));
  return entryKey(filtered[next]);
}

/** The entry after the selected one in the filtered list, for Save & Next. */
export function nextEntryKey(filtered: readonly TournamentRow[], selectedKey: string | null): string | null {
  if (selectedKey == null) return null;
  const at = filtered.findIndex((row) => entryKey(row) === selectedKey);
  if (at < 0 || at + 1 >= filtered.length) return null;
  return entryKey(filtered[at + 1]);
}

export type IssueField = "name" | "currency" | "buyIn" | "endTime" | "finishPosition" | "totalPlayers";

const issueFields: Record<TournamentIssue, IssueField> = {
  "Missing name": "name",
  "Missing currency": "currency",
  "Missing buy-in": "buyIn",
  "Missing end": "endTime",
  "Missing place": "finishPosition",
  "Place > field": "finishPosition",
  "Missing field": "totalPlayers",
};

export function issueField(issue: TournamentIssue): IssueField {
  return issueFields[issue];
}
