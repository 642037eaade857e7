// A long list read from the back end a page at a time, as a grid shows it: the rows around the
// window are asked for when they come into view, and pages far from it are let go, so time and
// memory follow the rows shown rather than the length of the list.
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
  readonly #asked = new Set<number>();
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
    const wanted = pagesOf(Math.max(0, first), Math.min(last, this.#total), this.pageRows);
    if (wanted.length === 0) return;
    const low = wanted[0]! - KEPT_PAGES_AROUND;
    const high = wanted[wanted.length - 1]! + KEPT_PAGES_AROUND;
    for (const page of [...this.#pages.keys()]) if (page < low || page > high) this.#pages.delete(page);
    for (const page of wanted) if (!this.#pages.has(page) && !this.#asked.has(page)) this.#read(page);
  }

  /** Answers that arrive after this are dropped (the list was read again or left). */
  close(): void {
    this.#closed = true;
  }

  #read(page: number): void {
    this.#asked.add(page);
    const offset = page * this.pageRows;
    this.readPage(offset, this.pageRows).then(
      (rows) => {
        this.#asked.delete(page);
        if (this.#closed) return;
        this.#pages.set(page, rows);
        if (rows.length < this.pageRows) this.#total = Math.min(this.#total, offset + rows.length);
        this.onChange();
      },
      (e: unknown) => {
        this.#asked.delete(page);
        if (!this.#closed) this.onError(e);
      },
    );
  }
}
