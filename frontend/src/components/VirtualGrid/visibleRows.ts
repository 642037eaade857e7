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

/**
 * The rows to draw, given those drawn now (null before the first frame) and the rows that meet
 * the window (`visibleRows` without overscan): the drawn rows kept within the window widened by
 * `overscan` rows each way, or the window's top row alone when none of them meets the window any
 * more. With `grow`, one row more, taken first from the window (top down), then below it, then
 * above it; equal to `drawn` once every row of the widened window is drawn.
 */
export function nextRows(drawn: RowWindow | null, view: RowWindow, rowCount: number, overscan: number, grow = true): RowWindow {
  const from = Math.max(0, view.first - overscan);
  const to = Math.min(rowCount, view.last + overscan);
  if (from >= to) return { first: 0, last: 0 };
  // The rows drawn first: those in the window, or the row nearest to it when it shows none.
  const nearest = Math.min(Math.max(view.first, from), to - 1);
  const core = view.first < view.last ? view : { first: nearest, last: nearest + 1 };
  const kept = drawn === null ? null : { first: Math.max(drawn.first, from), last: Math.min(drawn.last, to) };
  if (kept === null || kept.last <= core.first || kept.first >= core.last) return { first: core.first, last: core.first + 1 };
  if (!grow) return kept;
  if (kept.last < core.last) return { first: kept.first, last: kept.last + 1 };
  if (kept.first > core.first) return { first: kept.first - 1, last: kept.last };
  if (kept.last < to) return { first: kept.first, last: kept.last + 1 };
  if (kept.first > from) return { first: kept.first - 1, last: kept.last };
  return kept;
}
