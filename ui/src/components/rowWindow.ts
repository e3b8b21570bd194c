/** Lists up to this length render every row; longer ones only the rows in view. */
export const windowThreshold = 100;

/** A row's height as measured, or as estimated until it is. */
export const heightOf = (rowHeight: number) => (rowHeight > 0 ? rowHeight : 48);

export interface RowWindow {
  start: number;
  end: number;
  /** Heights of the blank space that stands for the rows above and below. */
  before: number;
  after: number;
}

/**
 * The slice of a long list to render for a scroll position: the rows that
 * fall in the viewport plus `overscan` on either side, so a fast scroll does
 * not show blank space before the next frame. Lists up to `threshold` rows
 * render whole.
 */
export function rowWindow(total: number, scrollTop: number, viewport: number, rowHeight: number, overscan = 10, threshold = windowThreshold): RowWindow {
  if (total <= threshold) return { start: 0, end: total, before: 0, after: 0 };
  const height = heightOf(rowHeight);
  const first = Math.floor(Math.max(0, scrollTop) / height);
  const visible = Math.ceil(Math.max(viewport, height) / height);
  const start = Math.max(0, Math.min(total - 1, first) - overscan);
  const end = Math.min(total, first + visible + overscan);
  return { start, end, before: start * height, after: (total - end) * height };
}

/** The window of a long list that renders none of its rows: blank space stands for all of them. */
export function emptyWindow(total: number, rowHeight: number): RowWindow {
  return { start: 0, end: 0, before: 0, after: total * heightOf(rowHeight) };
}
