// A grid of fixed-height cards that draws only the rows inside the window (and a few around
// them): a list of thousands of records costs what one screen of cards costs, in time and in
// memory. The columns follow `CardGrid` (one per row on narrow windows, two from "sm", three from
// "md", four from "lg"); the space of the rows not drawn is kept, so the scroll bar and the page
// below stay where a full grid would put them.
//
//   <VirtualGrid items={wallets} rowHeight={340} itemKey={(w) => w.id}>
//     {(wallet) => <WalletCard wallet={wallet} … />}
//   </VirtualGrid>
//
// A list too long to read at once is given as a `source` (see lib/pagedRows) instead of `items`:
// the grid tells it which rows it shows, and keeps the place of a row not read yet empty.
import { useMatches } from "@mantine/core";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { arraySource, type RowSource } from "../../lib/pagedRows";
import { visibleRows, type RowWindow } from "./visibleRows";

const GAP = 16; // Mantine's "md" spacing, as CardGrid uses
// Rows drawn beyond each edge of the window, so a scroll shows cards already drawn. They are
// added after the first cards are on screen, a row a frame: each card costs its share of a frame.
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

export function VirtualGrid<T>({ items, source, rowHeight, itemKey, children }: VirtualGridProps<T>) {
  const columns = useMatches({ base: 1, sm: 2, md: 3, lg: 4 });
  const listed = useMemo(() => source ?? arraySource(items ?? []), [source, items]);
  const total = listed.total;
  const rowCount = Math.ceil(total / columns);
  const pitch = rowHeight + GAP;
  const host = useRef<HTMLDivElement>(null);
  // Nothing is drawn before the grid's place is measured (before the first paint), so no card is
  // drawn for a guess of the window and dropped again.
  const [shown, setShown] = useState<RowWindow | null>(null);
  // One more row each way per frame until OVERSCAN_ROWS, so no frame draws them all at once.
  const [overscan, setOverscan] = useState(0);
  useEffect(() => {
    if (overscan >= OVERSCAN_ROWS) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setOverscan(overscan + 1), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [overscan]);

  useLayoutEffect(() => {
    const element = host.current;
    if (element === null) return;
    const scroller = scrollParentOf(element);
    const target: HTMLElement | Window = scroller ?? window;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const viewportTop = scroller === null ? 0 : scroller.getBoundingClientRect().top;
      const viewport = scroller === null ? window.innerHeight : scroller.clientHeight;
      // How far the grid's top lies above the top of what is seen (negative: below it).
      const top = viewportTop - element.getBoundingClientRect().top;
      const next = visibleRows({ top, viewport, pitch, rowCount, overscan });
      setShown((current) => (current !== null && current.first === next.first && current.last === next.last ? current : next));
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    target.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      target.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [pitch, rowCount, overscan]);

  const first = Math.min(shown?.first ?? 0, rowCount);
  const last = Math.min(shown?.last ?? 0, rowCount);
  const firstIndex = first * columns;
  const lastIndex = Math.min(total, last * columns);
  useEffect(() => listed.show?.(firstIndex, lastIndex), [listed, firstIndex, lastIndex]);
  const drawn: ReactNode[] = [];
  for (let index = firstIndex; index < lastIndex; index++) {
    const item = listed.itemAt(index);
    drawn.push(
      item === undefined ? (
        <div key={`unread-${index}`} style={{ height: rowHeight }} />
      ) : (
        <div key={itemKey(item)} style={{ minWidth: 0 }}>
          {children(item)}
        </div>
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
          gap: GAP,
        }}
      >
        {drawn}
      </div>
    </div>
  );
}
