// Which rows of a grid of equal rows a window shows.

export interface RowWindow {
  /** The first row drawn. */
  first: number;
  /** One past the last row drawn. */
  last: number;
}

export interface RowQuery {
  /** How far the grid's top lies above the top of the window (negative: below it), in pixels. */
  top: number;
  /** The window's height. */
  viewport: number;
  /** A row's height plus the gap to the next. */
  pitch: number;
  rowCount: number;
  /** Rows added beyond each edge. */
  overscan: number;
}

/**
 * The rows that meet the window, widened by `overscan` rows each way and kept within the grid. A
 * window of no height (not laid out yet) still draws the first screen, as if it were the
 * screen's own height, so a page is never drawn empty.
 */
export function visibleRows({ top, viewport, pitch, rowCount, overscan }: RowQuery): RowWindow {
  if (rowCount <= 0 || pitch <= 0) return { first: 0, last: 0 };
  const height = viewport > 0 ? viewport : typeof window === "undefined" ? 1080 : window.innerHeight;
  const start = Math.max(0, top);
  const end = Math.max(0, top + height);
  const first = Math.max(0, Math.min(rowCount, Math.floor(start / pitch) - overscan));
  const last = Math.max(first, Math.min(rowCount, Math.ceil(end / pitch) + overscan));
  return { first, last };
}
