// A long list read from the back end a page at a time, as a grid shows it: the rows around the
// window are asked for when they come into view, and pages far from it are let go, so time and
// memory follow the rows shown rather than the length of the list. One read runs at a time, for
// the pages shown when it starts; a jump far from the pages held (a drag of the scroll bar) is
// read once the grid has stayed on the same pages for a moment, so the pages it passed are never
// read and the ones where it rests are read next.
//
//   const rows = new PagedRows(total, firstPage, (offset, limit) => readWindow(offset, limit), rerender);
//   <VirtualGrid source={rows} … />

/** What a grid draws from: the number of rows, the rows read so far, and which rows it shows. */
export interface RowSource<T> {
  readonly total: number;
  /** The row at `index`, or undefined while it is not read. */
  itemAt(index: number): T | undefined;
  /** The grid now shows rows `first` to `last` (exclusive): read what it lacks. */
  show?(first: number, last: number): void;
}

export function arraySource<T>(items: readonly T[]): RowSource<T> {
  return { total: items.length, itemAt: (index) => items[index] };
}

/** Rows a read asks for: a screen of cards several times over, and a small answer. */
export const PAGE_ROWS = 100;
/** Pages kept beyond each edge of those shown; farther ones are read again when needed. */
export const KEPT_PAGES_AROUND = 10;
/**
 * How long the grid must stay on the same pages after a jump before they are read: longer than
 * a frame of a drag, short beside a read.
 */
export const SETTLE_MS = 60;

/** The pages that hold rows `first` to `last` (exclusive). */
export function pagesOf(first: number, last: number, pageRows: number): number[] {
  if (last <= first) return [];
  const pages: number[] = [];
  for (let page = Math.floor(first / pageRows); page * pageRows < last; page++) pages.push(page);
  return pages;
}

export class PagedRows<T> implements RowSource<T> {
  #total: number;
  readonly #pages = new Map<number, T[]>();
  // The pages the grid shows now, top down.
  #shown: number[] = [];
  // Whether a read is under way: one at a time, so that a scroll across thousands of rows reads
  // the pages where it comes to rest next, instead of every page it passed in turn before them.
  #reading = false;
  // The wait after a jump, until the grid stays on the same pages.
  #settling: ReturnType<typeof setTimeout> | null = null;
  // Pages whose read failed while the grid showed the same rows: asked again once it moves.
  readonly #failed = new Set<number>();
  #closed = false;

  /**
   * `firstPage` is the answer for rows 0 to `pageRows`. `onChange` runs after a page arrived (to
   * draw it) and `onError` after a read failed (the page is asked again when shown again).
   */
  constructor(
    total: number,
    firstPage: T[],
    private readonly readPage: (offset: number, limit: number) => Promise<T[]>,
    private readonly onChange: () => void,
    private readonly onError: (error: unknown) => void = () => {},
    private readonly pageRows = PAGE_ROWS,
    private readonly settleMs = SETTLE_MS,
  ) {
    // A list that shrank since it was counted ends where its answer ends.
    this.#total = firstPage.length < pageRows ? Math.min(total, firstPage.length) : total;
    this.#pages.set(0, firstPage);
  }

  get total(): number {
    return this.#total;
  }

  /** How many rows are held now. */
  get heldRows(): number {
    let rows = 0;
    for (const page of this.#pages.values()) rows += page.length;
    return rows;
  }

  itemAt(index: number): T | undefined {
    return this.#pages.get(Math.floor(index / this.pageRows))?.[index % this.pageRows];
  }

  show(first: number, last: number): void {
    if (this.#closed) return;
    const shown = pagesOf(Math.max(0, first), Math.min(last, this.#total), this.pageRows);
    if (shown.length === 0) return;
    const moved = shown[0] !== this.#shown[0] || shown.length !== this.#shown.length;
    this.#shown = shown;
    this.#failed.clear();
    for (const page of [...this.#pages.keys()]) if (!this.#keeps(page)) this.#pages.delete(page);
    const missing = shown.filter((page) => !this.#pages.has(page));
    // Next to a page held, the list is being scrolled a little at a time: read at once.
    if (missing.length === 0 || missing.some((page) => this.#pages.has(page - 1) || this.#pages.has(page + 1))) {
      this.#stopSettling();
      this.#readNext();
    } else if (moved || this.#settling === null) {
      this.#stopSettling();
      this.#settling = setTimeout(() => {
        this.#settling = null;
        this.#readNext();
      }, this.settleMs);
    }
  }

  /** Answers that arrive after this are dropped (the list was read again or left). */
  close(): void {
    this.#closed = true;
    this.#stopSettling();
  }

  #stopSettling(): void {
    if (this.#settling !== null) clearTimeout(this.#settling);
    this.#settling = null;
  }

  // Whether `page` lies within the pages kept around those shown.
  #keeps(page: number): boolean {
    const shown = this.#shown;
    return shown.length > 0 && page >= shown[0]! - KEPT_PAGES_AROUND && page <= shown[shown.length - 1]! + KEPT_PAGES_AROUND;
  }

  #wanted(page: number): boolean {
    return this.#shown.includes(page) && !this.#pages.has(page) && !this.#failed.has(page);
  }

  // Reads the first run of shown pages not held, in one request: the back end finds the first row
  // of a window by counting to it, so two pages at the end cost about what one does.
  #readNext(): void {
    if (this.#reading || this.#settling !== null || this.#closed) return;
    const from = this.#shown.find((page) => this.#wanted(page));
    if (from === undefined) return;
    let to = from + 1;
    while (this.#wanted(to)) to++;
    this.#reading = true;
    const offset = from * this.pageRows;
    this.readPage(offset, (to - from) * this.pageRows).then(
      (rows) => {
        this.#reading = false;
        if (this.#closed) return;
        if (rows.length < (to - from) * this.pageRows) this.#total = Math.min(this.#total, offset + rows.length);
        // A page the grid left while it was read is not kept: it would only be let go later.
        let kept = false;
        for (let page = from; page < to; page++) {
          const part = rows.slice((page - from) * this.pageRows, (page - from + 1) * this.pageRows);
          if (this.#keeps(page) && (part.length > 0 || page === from)) {
            this.#pages.set(page, part);
            kept = true;
          }
        }
        if (kept) this.onChange();
        this.#readNext();
      },
      (e: unknown) => {
        this.#reading = false;
        if (this.#closed) return;
        for (let page = from; page < to; page++) this.#failed.add(page);
        this.onError(e);
        this.#readNext();
      },
    );
  }
}
