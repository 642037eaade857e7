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
  /** Where the last move ended, or the view stored with the arrangement the last load read. */
  viewport: Viewport | null;
  /** What the view shows while it moves; the stored viewport changes only when a move ends. */
  view: Viewport | null;
  opening: Opening | null;
  /** A load starts: the view of a move under way is forgotten. */
  forget: () => void;
  /**
   * A load made `nodes`: the view opens at `stored` (and takes it as where the view stands), else
   * where the last move ended, else with the whole graph fitted in the pane.
   */
  open: (nodes: TopologyNode[], stored: Viewport | undefined) => void;
  onMove: OnMove;
  onMoveEnd: OnMove;
}

const sameView = (a: Viewport, b: Viewport) =>
  Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6 && Math.abs(a.zoom - b.zoom) < 1e-9;

// Whether a move the library reports is its setting of the view a load opened with: it reports
// that without an input event.
const isOpening = (event: unknown, next: Viewport, opened: Viewport | null) =>
  event == null && opened !== null && sameView(next, opened);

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
  // The view a load opened with: the library reports setting it as a move (without an input
  // event), which is neither drawn again nor stored.
  const opened = useRef<Viewport | null>(null);

  const forget = useCallback(() => {
    moves.cancel();
    setView(null);
  }, [moves]);
  const open = useCallback((nodes: TopologyNode[], stored: Viewport | undefined) => {
    if (stored) setViewport(stored);
    const next = stored ?? lastViewport.current ?? fittingViewport(nodes, sizeOf(paneElement.current));
    opened.current = next;
    setView(next);
    setOpening({ view: next });
  }, []);
  const onMove: OnMove = useCallback(
    (event, next) => {
      if (!isOpening(event, next, opened.current)) moves.moved(next);
    },
    [moves],
  );
  const onMoveEnd: OnMove = useCallback((event, next) => {
    // Only the opening's own report is passed over: a later move back to the same view (the
    // controls' zoom or fit) is the user's.
    if (isOpening(event, next, opened.current)) opened.current = null;
    else setViewport(next);
  }, []);

  return { pane, measurePane, viewport, view, opening, forget, open, onMove, onMoveEnd };
}
