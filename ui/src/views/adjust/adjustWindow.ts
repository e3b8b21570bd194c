import { heightOf, type RowWindow } from "../../components/rowWindow";

/** One piece of the table body: a row of the page, or blank space standing for rows not rendered. */
export type WindowPart = { row: number } | { blank: number };

/**
 * The table body for a window of the page's rows: the rows in the window,
 * plus the pinned row (the selected entry, which holds the focus the view's
 * keys rely on) wherever it is, with blank rows for the rest. A blank row of
 * no height goes in where needed so each row keeps its place among the even
 * rows of the striping.
 */
export function windowParts(total: number, window: RowWindow, pinned: number | null, rowHeight: number): WindowPart[] {
  const rows: number[] = [];
  for (let i = window.start; i < window.end; i += 1) rows.push(i);
  if (pinned != null && pinned >= 0 && pinned < total && (pinned < window.start || pinned >= window.end)) {
    rows.splice(pinned < window.start ? 0 : rows.length, 0, pinned);
  }
  const height = heightOf(rowHeight);
  const parts: WindowPart[] = [];
  let next = 0;
  for (const row of rows) {
    if (row > next) parts.push({ blank: (row - next) * height });
    if (parts.length % 2 !== row % 2) parts.push({ blank: 0 });
    parts.push({ row });
    next = row + 1;
  }
  if (total > next) parts.push({ blank: (total - next) * height });
  return parts;
}
