// A grid of fixed-height cards that draws only the rows inside the window (and a few around
// them): a list of thousands of records costs what one screen of cards costs, in time and in
// memory. The columns follow `CardGrid` (one per row on narrow windows, two from "sm", three from
// "md", four from "lg"); the space of the rows not drawn is kept, so the scroll bar and the page
// below stay where a full grid would put them.
//
// Cards are drawn a row a frame, those in the window first (see `nextRows`): a frame never waits
// on more than one row of cards, so the window keeps answering while a screen of them is made. A
// card drawn once is not drawn again while its record and `children` stay the same: give a
// `children` that keeps its identity (useCallback) so the page's own updates leave the cards alone.
//
//   const card = useCallback((wallet: Wallet) => <WalletCard wallet={wallet} … />, [deps]);
//   <VirtualGrid items={wallets} rowHeight={340} itemKey={(w) => w.id}>{card}</VirtualGrid>
//
// A list too long to read at once is given as a `source` (see lib/pagedRows) instead of `items`:
// the grid tells it which rows it shows, and keeps the place of a row not read yet empty.
import { useMatches } from "@mantine/core";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { arraySource, type RowSource } from "../../lib/pagedRows";
import classes from "./VirtualGrid.module.css";
import { nextRows, visibleRows, type RowWindow } from "./visibleRows";

const GAP = 16; // Mantine's "md" spacing, as CardGrid uses
// Rows drawn beyond each edge of the window, so a scroll shows cards already drawn.
const OVERSCAN_ROWS = 2;

export type VirtualGridProps<T> = (
  | { items: readonly T[]; source?: undefined }
  | { items?: undefined; source: RowSource<T> }
) & {
  /** The cards' fixed height in pixels. */
  rowHeight: number;
  itemKey: (item: T) => string;
  children: (item: T) => ReactNode;
};

// The nearest ancestor that scrolls, else the document.
function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let e = element.parentElement; e !== null; e = e.parentElement) {
    const { overflowY } = getComputedStyle(e);
    if (overflowY === "auto" || overflowY === "scroll" || overflowY === "overlay") return e;
  }
  return null;
}

// One card, drawn again only when its record or the page's `children` changes. The rows are
// `rowHeight` tall (the grid's `gridAutoRows`), so neither a cell nor a card needs a style of its
// own: the web view keeps what it resolved for an element's inline style after the element has
// gone (see EntityCard), and a scroll passes thousands of cells.
const GridCell = memo(function GridCell<T>({ item, render }: { item: T; render: (item: T) => ReactNode }) {
  return <div className={classes.cell}>{render(item)}</div>;
}) as <T>(props: { item: T; render: (item: T) => ReactNode }) => ReactNode;

const sameRows = (a: RowWindow | null, b: RowWindow) => a !== null && a.first === b.first && a.last === b.last;

export function VirtualGrid<T>({ items, source, rowHeight, itemKey, children }: VirtualGridProps<T>) {
  // Read at the first render: a first guess of one column would draw the first cards twice.
  const columns = useMatches({ base: 1, sm: 2, md: 3, lg: 4 }, { getInitialValueInEffect: false });
  const listed = useMemo(() => source ?? arraySource(items ?? []), [source, items]);
  const total = listed.total;
  const rowCount = Math.ceil(total / columns);
  const pitch = rowHeight + GAP;
  const host = useRef<HTMLDivElement>(null);
  // The rows that meet the window, as last measured.
  const view = useRef<RowWindow | null>(null);
  // The rows drawn. Nothing is drawn before the grid's place is measured (before the first
  // paint), so no card is drawn for a guess of the window and dropped again.
  const [drawn, setDrawn] = useState<RowWindow | null>(null);
  const step = (current: RowWindow | null, rows: number, grow: boolean) => {
    if (view.current === null) return current;
    const next = nextRows(current, view.current, rows, OVERSCAN_ROWS, grow);
    return sameRows(current, next) ? current : next;
  };

  useLayoutEffect(() => {
    const element = host.current;
    if (element === null) return;
    const scroller = scrollParentOf(element);
    const target: HTMLElement | Window = scroller ?? window;
    let frame = 0;
    // A new window keeps the drawn rows that still meet it (or starts at its top row); the frames
    // after it add the rest.
    const measure = (changed: boolean) => {
      frame = 0;
      const viewportTop = scroller === null ? 0 : scroller.getBoundingClientRect().top;
      const viewport = scroller === null ? window.innerHeight : scroller.clientHeight;
      // How far the grid's top lies above the top of what is seen (negative: below it).
      const top = viewportTop - element.getBoundingClientRect().top;
      const next = visibleRows({ top, viewport, pitch, rowCount, overscan: 0 });
      if (!changed && sameRows(view.current, next)) return;
      view.current = next;
      setDrawn((current) => step(current, rowCount, /*grow=*/ false));
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(() => measure(false));
    };
    measure(true);
    target.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      target.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [pitch, rowCount]);

  // One more row once the frame with the last one has been drawn, until the rows around the
  // window are all there.
  useEffect(() => {
    if (drawn === null || step(drawn, rowCount, /*grow=*/ true) === drawn) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setDrawn((current) => step(current, rowCount, /*grow=*/ true)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [drawn, rowCount]);

  const first = Math.min(drawn?.first ?? 0, rowCount);
  const last = Math.min(drawn?.last ?? 0, rowCount);
  const firstIndex = first * columns;
  const lastIndex = Math.min(total, last * columns);
  useEffect(() => listed.show?.(firstIndex, lastIndex), [listed, firstIndex, lastIndex]);
  const cells: ReactNode[] = [];
  for (let index = firstIndex; index < lastIndex; index++) {
    const item = listed.itemAt(index);
    cells.push(
      item === undefined ? (
        <div key={`unread-${index}`} />
      ) : (
        <GridCell key={itemKey(item)} item={item} render={children} />
      ),
    );
  }
  const height = rowCount === 0 ? 0 : rowCount * pitch - GAP;
  return (
    <div ref={host} style={{ position: "relative", height }}>
      <div
        style={{
          position: "absolute",
          left: 0,
          right: 0,
          top: first * pitch,
          display: "grid",
          gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
          gridAutoRows: rowHeight,
          gap: GAP,
        }}
      >
        {cells}
      </div>
    </div>
  );
}
