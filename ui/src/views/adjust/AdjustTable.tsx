import { useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type UIEvent } from "react";
import type { TournamentRow } from "../../backend/types";
import { SortHeader } from "../../components";
import { rowWindow } from "../../components/rowWindow";
import { TableSpacer } from "../../components/TableSpacer";
import { entryLabel, formatClockTime, tournamentTypeLabel,
  formatBaseMoney,
  formatDayLabel,
  formatMoney,
  formatNumber,
  formatOrdinal,
  formatSignedMoney,
} from "../../format";
import { entryKey, entryTime, tournamentIssue, type AdjustSortField, type SortDir } from "./adjustRows";
import { windowParts } from "./adjustWindow";
import { scrollIntoBox } from "./scrollIntoBox";

interface Props {
  rows: readonly TournamentRow[];
  selectedKey: string | null;
  dirty: boolean;
  bulk: ReadonlySet<string>;
  allChecked: boolean;
  showBase: boolean;
  sortField: AdjustSortField;
  sortDir: SortDir;
  needsInfoFilter: boolean;
  onSort: (field: AdjustSortField) => void;
  onRowClick: (event: MouseEvent, index: number, key: string) => void;
  onRowOpen: (key: string) => void;
  onCheck: (event: MouseEvent, index: number, key: string) => void;
  onCheckAll: (checked: boolean) => void;
  onShowAll: () => void;
}

const columns: ReadonlyArray<{ label: string; field: AdjustSortField; right?: boolean }> = [
  { label: "Time", field: "time" },
  { label: "Tournament", field: "name" },
  { label: "Status", field: "status" },
  { label: "Data", field: "issue" },
  { label: "Buy-In", field: "buyIn", right: true },
  { label: "Result", field: "profit", right: true },
  { label: "Finish", field: "finish", right: true },
];

const columnClasses = ["check", "time", "tournament", "status", "issue", "buyin", "result", "finish"];

export function AdjustTable(props: Props) {
  const { rows, selectedKey, dirty, bulk, showBase } = props;
  // A page of up to 250 rows renders only the rows in view of the scroll box
  // (and the selected one), with blank rows standing for the others, so the
  // view opens as fast on a long history as on a short one. Its rows are
  // tall and costly to lay out, so only three more are kept either side.
  const scrollBox = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ top: 0, viewport: 0 });
  const [rowHeight, setRowHeight] = useState(0);
  const measureBox = () => {
    const box = scrollBox.current;
    if (box != null) setScroll({ top: box.scrollTop, viewport: box.clientHeight });
  };
  useLayoutEffect(() => {
    measureBox();
    const box = scrollBox.current;
    if (box == null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measureBox);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
  const slice = rowWindow(rows.length, scroll.top, scroll.viewport || 640, rowHeight, 3, 0);
  const selectedIndex = selectedKey == null ? -1 : rows.findIndex((row) => entryKey(row) === selectedKey);
  const parts = windowParts(rows.length, slice, selectedIndex, rowHeight);
  useLayoutEffect(() => {
    const shown = [...(scrollBox.current?.querySelectorAll<HTMLTableRowElement>("tbody tr[data-key]") ?? [])];
    if (shown.length === 0) return;
    const measured = shown.reduce((sum, row) => sum + row.offsetHeight, 0) / shown.length;
    if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) setRowHeight(measured);
  }, [slice.start, rows, rowHeight]);
  // A newly selected entry is scrolled whole into the box once its row is
  // drawn (after the page it is on is shown), and where the focus was on a
  // row of the list it moves to the selected one: the arrow keys go on from
  // there, also when the row that had the focus is no longer drawn. A scroll
  // draws other rows around it, whose blank stand-ins can move it a little,
  // so it is checked again after each render its own scroll brings.
  const follow = useRef<{ key: string; focus: boolean; checks: number } | null>(null);
  const followedKey = useRef<string | null>(null);
  // The row that last took the focus: when the new selection's render takes
  // it out of the table (it scrolled away), the focus was on the list all the same.
  const focusedRow = useRef<HTMLTableRowElement | null>(null);
  useLayoutEffect(() => {
    const box = scrollBox.current;
    if (box == null) return;
    if (selectedKey !== followedKey.current) {
      followedKey.current = selectedKey;
      const active = document.activeElement;
      const removed = (active == null || active === document.body) && focusedRow.current != null && !focusedRow.current.isConnected;
      const onRow = removed || (active instanceof HTMLTableRowElement && active.dataset.key != null && box.contains(active));
      follow.current = selectedKey == null ? null : { key: selectedKey, focus: onRow, checks: 4 };
    }
    const pending = follow.current;
    if (pending == null) return;
    const row = [...box.querySelectorAll<HTMLTableRowElement>("tbody tr[data-key]")].find((tr) => tr.dataset.key === pending.key);
    if (row == null) return;
    if (pending.focus && document.activeElement !== row) row.focus({ preventScroll: true });
    const before = box.scrollTop;
    scrollIntoBox(row, box, box.querySelector("thead")?.getBoundingClientRect().height ?? 0);
    pending.focus = false;
    pending.checks -= 1;
    if (box.scrollTop === before || pending.checks <= 0) follow.current = null;
  });
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const box = event.currentTarget;
    setScroll({ top: box.scrollTop, viewport: box.clientHeight });
  };

  return (
    <div
      className="table-scroll adjustment-table-scroll"
      ref={scrollBox}
      onScroll={onScroll}
      onFocus={(event) => {
        focusedRow.current = event.target instanceof HTMLTableRowElement && event.target.dataset.key != null ? event.target : null;
      }}
    >
      <table className="adjustment-table">
        <colgroup>
          {columnClasses.map((name) => (
            <col key={name} className={`adjustment-col-${name}`} />
          ))}
        </colgroup>
        <thead>
          <tr>
            <th className="adjustment-check-th">
              <input
                type="checkbox"
                aria-label="Select all visible rows"
                checked={props.allChecked}
                onChange={(event) => props.onCheckAll(event.target.checked)}
              />
            </th>
            {columns.map((column) => (
              <SortHeader
                key={column.field}
                label={column.label}
                active={props.sortField === column.field}
                direction={props.sortDir}
                onClick={() => props.onSort(column.field)}
                right={column.right ?? false}
              />
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td className="empty-cell" colSpan={8}>
                {props.needsInfoFilter ? (
                  <>
                    Nothing needs info.{" "}
                    <button type="button" className="link-button" onClick={props.onShowAll}>
                      Show all records
                    </button>
                  </>
                ) : (
                  "No tournaments match."
                )}
              </td>
            </tr>
          ) : (
            parts.map((part, at) => {
              if ("blank" in part) return <TableSpacer key={`blank-${at}`} columns={8} height={part.blank} />;
              const index = part.row;
              const row = rows[index];
              const key = entryKey(row);
              const selected = key === selectedKey;
              return (
                <AdjustRow
                  key={key}
                  row={row}
                  rowKey={key}
                  index={index}
                  selected={selected}
                  dirty={selected && dirty}
                  checked={bulk.has(key)}
                  showBase={showBase}
                  onClick={props.onRowClick}
                  onOpen={props.onRowOpen}
                  onCheck={props.onCheck}
                />
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}

interface RowProps {
  row: TournamentRow;
  rowKey: string;
  index: number;
  selected: boolean;
  dirty: boolean;
  checked: boolean;
  showBase: boolean;
  onClick: Props["onRowClick"];
  onOpen: Props["onRowOpen"];
  onCheck: Props["onCheck"];
}

function AdjustRow({ row, rowKey, index, selected, dirty, checked, showBase, onClick, onOpen, onCheck }: RowProps) {
  const time = entryTime(row);
  const issue = tournamentIssue(row);
  const shownProfit = showBase ? row.baseProfit : row.profit;
  const classes = [selected ? "active" : "", checked ? "checked" : ""].filter(Boolean).join(" ");

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      event.stopPropagation();
      onOpen(rowKey);
    }
  };
  const onMouseDown = (event: MouseEvent) => {
    // Modifier clicks select rows, not text.
    if (event.shiftKey || event.ctrlKey || event.metaKey) event.preventDefault();
  };

  return (
    <tr
      className={classes || undefined}
      tabIndex={0}
      aria-selected={selected}
      data-key={rowKey}
      onClick={(event) => onClick(event, index, rowKey)}
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
    >
      <td className="adjustment-check-cell">
        <input
          type="checkbox"
          aria-label="Select row"
          checked={checked}
          onClick={(event) => {
            event.stopPropagation();
            onCheck(event, index, rowKey);
          }}
          onChange={() => undefined}
        />
      </td>
      <td>
        <div>{time == null ? "--" : formatDayLabel(time)}</div>
        <div className="table-sub">{time == null ? "no time" : formatClockTime(time)}</div>
      </td>
      <td className="adjustment-col-tournament">
        <div className="table-title">
          {dirty ? <span className="dirty-dot" title="Unsaved changes" /> : null}
          {entryLabel(row)}
        </div>
        <div className="table-sub">
          {`#${row.tournamentId} // Entry ${row.entryNumber} // ${row.gameType || "Unknown"} // ${row.tournamentType || tournamentTypeLabel(row)}`}
        </div>
      </td>
      <td>
        <span className={row.status === "Finished" ? "status-pill" : "status-pill good"}>
          {row.status === "Finished" ? "Done" : "Live"}
        </span>
      </td>
      <td>
        <span className={issue != null ? "status-pill warn" : "status-pill"}>{issue ?? "OK"}</span>
      </td>
      <td className="num">
        <div>{showBase ? formatBaseMoney(row.baseBuyIn) : formatMoney(row.buyIn, row.currency)}</div>
        <div className="table-sub">{`fee ${formatMoney(row.fee, row.currency)}`}</div>
      </td>
      <td className="num">
        <div className={shownProfit >= 0 ? "text-profit" : "text-loss"}>
          {showBase
            ? `${row.baseProfit >= 0 ? "+" : ""}${formatBaseMoney(row.baseProfit)}`
            : formatSignedMoney(row.profit, row.currency)}
        </div>
        <div className="table-sub">
          {`return ${
            showBase
              ? formatBaseMoney(row.basePrizeAmount + row.baseBountiesWon)
              : formatMoney(row.prizeAmount + row.bountiesWon, row.currency)
          }`}
        </div>
      </td>
      <td className="num">
        <div>{row.finishPosition != null && row.finishPosition !== 0 ? formatOrdinal(row.finishPosition) : "--"}</div>
        <div className="table-sub">
          {row.totalPlayers != null && row.totalPlayers !== 0 ? `${formatNumber(row.totalPlayers)} field` : "field --"}
        </div>
      </td>
    </tr>
  );
}
