// Where the graph is seen from: the size of its pane, the view while it moves, the view the last
// move ended at (stored with the arrangement), and the view a loaded graph opens with.
import type { OnMove, Viewport } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { TopologyNode } from "./graph";
import { fittingViewport, type Size } from "./visibleGraph";

/** The view a loaded graph opens with: a new object for every load, so that each load sets it once, even when the view is the same. */
export interface Opening {
  view: Viewport;
}

export interface GraphView {
  /** The pane's size; null until its element is there. */
  pane: Size | null;
  /** The pane element's ref: measures it, and again whenever the window is resized. */
  measurePane: (element: HTMLDivElement | null) => void;
  /** The pane's size now (none before its element is there). */
  paneSize: () => Size;
  /** Where the last move ended, or the view stored with the arrangement the last load read. */
  viewport: Viewport | null;
  /** What the view shows while it moves; the stored viewport changes only when a move ends. */
  view: Viewport | null;
  opening: Opening | null;
  /** A load starts: the view of a move under way is forgotten. */
  forget: () => void;
  /**
   * The view a graph a load made opens with: `stored`, else where the last move ended, else the
   * whole graph fitted in the pane (`fit`, by default fitting `nodes`).
   */
  viewFor: (nodes: readonly TopologyNode[], stored: Viewport | undefined, fit?: (pane: Size) => Viewport) => Viewport;
  /** A load's graph opens at `view` (from `viewFor`); a `stored` view is taken as where the view stands. */
  openAt: (view: Viewport, stored: Viewport | undefined) => void;
  onMove: OnMove;
  onMoveEnd: OnMove;
}

export const sameView = (a: Viewport, b: Viewport) =>
  Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6 && Math.abs(a.zoom - b.zoom) < 1e-9;

// Which of the views loads opened with, not yet reported, a move the library reports is the
// setting of (-1 for none): it reports those without an input event, and a view opened just after
// another (the whole graph after its boxes and wallets, a load after a load) may be reported after it.
const openingOf = (event: unknown, next: Viewport, opened: readonly Viewport[]) =>
  event == null ? opened.findIndex((view) => sameView(next, view)) : -1;

// Openings not yet reported kept at most: one the library never reports (the view was already
// there) is dropped in time.
const OPENINGS_KEPT = 4;

const sizeOf = (element: HTMLElement | null): Size =>
  element === null ? { width: 0, height: 0 } : { width: element.clientWidth, height: element.clientHeight };

// At most one update a frame while the view is dragged or zoomed: the newest view of the frame.
function oncePerFrame(show: (view: Viewport | null) => void) {
  let frame = 0;
  let latest: Viewport | null = null;
  return {
    moved(next: Viewport) {
      latest = next;
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          show(latest);
        });
      }
    },
    cancel() {
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}

export function useGraphView(): GraphView {
  const [viewport, setViewport] = useState<Viewport | null>(null);
  // The stored viewport as the next load finds it.
  const lastViewport = useRef<Viewport | null>(null);
  useEffect(() => {
    lastViewport.current = viewport;
  }, [viewport]);
  const [view, setView] = useState<Viewport | null>(null);
  const [pane, setPane] = useState<Size | null>(null);
  const paneElement = useRef<HTMLDivElement | null>(null);
  const measurePane = useCallback((element: HTMLDivElement | null) => {
    paneElement.current = element;
    if (element !== null) setPane(sizeOf(element));
  }, []);
  useEffect(() => {
    const resized = () => {
      const element = paneElement.current;
      if (element !== null) setPane(sizeOf(element));
    };
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, []);
  const [moves] = useState(() => oncePerFrame(setView));
  useEffect(() => () => moves.cancel(), [moves]);

  const [opening, setOpening] = useState<Opening | null>(null);
  // The views loads opened with: the library reports setting one as a move (without an input
  // event), which is neither drawn again nor stored.
  const opened = useRef<Viewport[]>([]);

  const forget = useCallback(() => {
    moves.cancel();
    setView(null);
  }, [moves]);
  const paneSize = useCallback(() => sizeOf(paneElement.current), []);
  const viewFor = useCallback(
    (nodes: readonly TopologyNode[], stored: Viewport | undefined, fit = (pane: Size) => fittingViewport(nodes, pane)) =>
      stored ?? lastViewport.current ?? fit(paneSize()),
    [paneSize],
  );
  const openAt = useCallback((next: Viewport, stored: Viewport | undefined) => {
    if (stored) setViewport(stored);
    opened.current = [...opened.current.slice(1 - OPENINGS_KEPT), next];
    setView(next);
    setOpening({ view: next });
  }, []);
  const onMove: OnMove = useCallback(
    (event, next) => {
      if (openingOf(event, next, opened.current) < 0) moves.moved(next);
    },
    [moves],
  );
  const onMoveEnd: OnMove = useCallback((event, next) => {
    // Only an opening's own report is passed over: a later move back to the same view (the
    // controls' zoom or fit) is the user's.
    const opening = openingOf(event, next, opened.current);
    if (opening >= 0) opened.current = opened.current.filter((_, i) => i !== opening);
    else setViewport(next);
  }, []);

  return { pane, measurePane, paneSize, viewport, view, opening, forget, viewFor, openAt, onMove, onMoveEnd };
}
