// The part of the graph the view draws: the nodes inside the window (and a margin around it),
// the parents those nodes hang from, and the edges among them. The graph library draws, and at
// first measures, every node it is given, so a graph of thousands of wallets is handed over a
// window at a time: drawing grows with what is seen, not with the holdings.
import type { Viewport } from "@xyflow/react";
import { LAYOUT, type StoredPlace, type TopologyEdge, type TopologyNode } from "./graph";

export interface Size {
  width: number;
  height: number;
}

// Nodes are sized by their text; this box is larger than any of them, so a node that reaches
// into the window is never left out.
const NODE_BOX = { width: LAYOUT.nodeWidth * 2, height: LAYOUT.nodeHeight * 2 };
// How far beyond the window nodes are drawn, in windows: a pan shows nodes already drawn. A
// graph's first frame draws only what the window shows (every node costs the library a good
// millisecond to draw and measure): the margin follows once that frame is on screen.
export const MARGIN = 0.5;
export const FIRST_FRAME_MARGIN = 0;
const MIN_ZOOM = 0.5;
const MAX_ZOOM = 2;
const FIT_PADDING = 0.1;

/**
 * The viewport that shows the whole graph in a pane of `pane` size, as the library's fitting
 * does (within its zoom limits, with its padding), for a graph whose nodes it has not measured.
 */
export function fittingViewport(nodes: readonly TopologyNode[], pane: Size): Viewport {
  return fittingPlaces(nodes.length, (i) => nodes[i]!.position.x, (i) => nodes[i]!.position.y, pane);
}

/** As `fittingViewport`, for a graph of nodes at the stored `places`. */
export function fittingStoredPlaces(places: readonly StoredPlace[], pane: Size): Viewport {
  return fittingPlaces(places.length, (i) => places[i]![1], (i) => places[i]![2], pane);
}

/** As `fittingViewport`, for a graph of nodes whose corners are (`xs[i]`, `ys[i]`). */
export function fittingCorners(xs: ArrayLike<number>, ys: ArrayLike<number>, pane: Size): Viewport {
  return fittingPlaces(xs.length, (i) => xs[i]!, (i) => ys[i]!, pane);
}

function fittingPlaces(count: number, xOf: (i: number) => number, yOf: (i: number) => number, pane: Size): Viewport {
  if (count === 0 || pane.width <= 0 || pane.height <= 0) return { x: 0, y: 0, zoom: 1 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < count; i++) {
    const x = xOf(i);
    const y = yOf(i);
    minX = Math.min(minX, x);
    minY = Math.min(minY, y);
    maxX = Math.max(maxX, x + LAYOUT.nodeWidth);
    maxY = Math.max(maxY, y + LAYOUT.nodeHeight);
  }
  const width = maxX - minX;
  const height = maxY - minY;
  const zoom = Math.min(
    MAX_ZOOM,
    Math.max(MIN_ZOOM, Math.min(pane.width / (width * (1 + FIT_PADDING)), pane.height / (height * (1 + FIT_PADDING)))),
  );
  return {
    x: pane.width / 2 - (minX + width / 2) * zoom,
    y: pane.height / 2 - (minY + height / 2) * zoom,
    zoom,
  };
}

// What a graph's edges tell, found once per list of edges (a graph loaded, or its edges
// changed) at a quiet moment after it was first drawn (`indexEdges`): the edges into each node, by
// index, and where each node stands in the list of nodes (kept while their order stays, as moves
// and measures keep it). Made at once, these took tens of milliseconds at thousands of wallets,
// in the task drawing the graph's first frame; until then each draw scans the lists. Only the
// index of the list indexed last is kept: the page draws one graph at a time, and the indexes kept
// for every list (each holding its list of nodes) made the web process grow with every visit.
interface EdgeIndex {
  // The first edge into each node, and the others where there are more (a node has one parent
  // but for an account two wallets list): an array for every node took as long again to make.
  into: Map<string, number>;
  moreInto: Map<string, number[]>;
  nodeAt: Map<string, number> | null;
  // The list of nodes `nodeAt` was made of.
  nodeAtOf: readonly TopologyNode[] | null;
}
let indexed: { edges: readonly TopologyEdge[]; index: EdgeIndex } | null = null;
const indexOf = (edges: readonly TopologyEdge[]) => (indexed?.edges === edges ? indexed.index : undefined);

/** Makes the index of `edges` (see above), with the place of each of `nodes`, unless there is one. */
export function indexEdges(nodes: readonly TopologyNode[], edges: readonly TopologyEdge[]): void {
  const index = edgeIndexOf(edges);
  if (index.nodeAtOf === null) placeNodes(index, nodes);
}

function edgeIndexOf(edges: readonly TopologyEdge[]): EdgeIndex {
  let index = indexOf(edges);
  if (index === undefined) {
    const into = new Map<string, number>();
    const moreInto = new Map<string, number[]>();
    for (let i = 0; i < edges.length; i++) {
      const { target } = edges[i]!;
      if (!into.has(target)) into.set(target, i);
      else if (moreInto.has(target)) moreInto.get(target)!.push(i);
      else moreInto.set(target, [i]);
    }
    index = { into, moreInto, nodeAt: null, nodeAtOf: null };
    indexed = { edges, index };
  }
  return index;
}

// The indexes of the edges into the node of id `id`, in order.
function edgesInto(index: EdgeIndex, id: string): number[] {
  const first = index.into.get(id);
  return first === undefined ? [] : [first, ...(index.moreInto.get(id) ?? [])];
}

// The index of the node of id `id` in `nodes`, if there is one.
function nodeIndexOf(index: EdgeIndex, nodes: readonly TopologyNode[], id: string): number | undefined {
  const at = index.nodeAt?.get(id);
  if (at === undefined ? index.nodeAtOf === nodes : nodes[at]?.id === id) return at;
  return placeNodes(index, nodes).get(id);
}

function placeNodes(index: EdgeIndex, nodes: readonly TopologyNode[]): Map<string, number> {
  index.nodeAtOf = nodes;
  return (index.nodeAt = new Map(nodes.map((n, i) => [n.id, i])));
}

/**
 * Where the top-left corner of a node that meets the window of `viewport` over a pane of `pane`
 * size (laid out), widened by `margin` windows each way, can stand: a node meets it when
 * `minX <= x <= maxX` and `minY <= y <= maxY`.
 */
export function viewedCorners(viewport: Viewport, pane: Size, margin: number) {
  const zoom = viewport.zoom > 0 ? viewport.zoom : 1;
  const width = pane.width / zoom;
  const height = pane.height / zoom;
  const left = -viewport.x / zoom - width * margin;
  const top = -viewport.y / zoom - height * margin;
  return {
    minX: left - NODE_BOX.width,
    maxX: left + width * (1 + 2 * margin),
    minY: top - NODE_BOX.height,
    maxY: top + height * (1 + 2 * margin),
  };
}

/**
 * The nodes that meet the window of `viewport` over a pane of `pane` size (widened by `margin`
 * windows each way), each visible node's parent (the source of an edge into it), and the edges
 * whose two ends are among them, in the graph's order. Selected and dragged nodes stay drawn.
 * Node ids are unique in a graph. The nodes are looked at once each; once the edges are indexed
 * everything else grows with what is drawn: at tens of thousands of nodes, looking every node and
 * edge up took tens of milliseconds, in every frame of a move. Before that, the edges are scanned
 * twice, and the nodes once more when a parent is not in view.
 */
export function visibleGraph(
  nodes: TopologyNode[],
  edges: TopologyEdge[],
  viewport: Viewport,
  pane: Size,
  margin = MARGIN,
): { nodes: TopologyNode[]; edges: TopologyEdge[] } {
  // A pane not laid out yet tells nothing of what is seen: everything is drawn.
  if (pane.width <= 0 || pane.height <= 0) return { nodes, edges };
  const { minX, maxX, minY, maxY } = viewedCorners(viewport, pane, margin);
  const drawnAt: number[] = [];
  const seen: string[] = [];
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i]!;
    const { x, y } = n.position;
    if (x >= minX && x <= maxX && y >= minY && y <= maxY) {
      drawnAt.push(i);
      seen.push(n.id);
    } else if (n.selected === true || n.dragging === true) {
      drawnAt.push(i);
    }
  }
  const index = indexOf(edges);
  const edgesAt =
    index === undefined ? scanEdges(nodes, edges, seen, drawnAt) : lookUpEdges(index, nodes, edges, seen, drawnAt);
  const inOrder = (a: number, b: number) => a - b;
  return {
    nodes: [...new Set(drawnAt)].sort(inOrder).map((i) => nodes[i]!),
    edges: edgesAt.sort(inOrder).map((i) => edges[i]!),
  };
}

// The seen nodes' parents (an edge from a node that is not there draws no node), whose places are
// added to `drawnAt`, and the indexes of the edges among the seen nodes and their parents: with the index.
function lookUpEdges(index: EdgeIndex, nodes: TopologyNode[], edges: TopologyEdge[], seen: string[], drawnAt: number[]) {
  const drawn = new Set(seen);
  for (const id of seen) {
    for (const e of edgesInto(index, id)) {
      const source = edges[e]!.source;
      if (drawn.has(source)) continue;
      drawn.add(source);
      const at = nodeIndexOf(index, nodes, source);
      if (at !== undefined) drawnAt.push(at);
    }
  }
  const edgesAt: number[] = [];
  for (const id of drawn) for (const e of edgesInto(index, id)) if (drawn.has(edges[e]!.source)) edgesAt.push(e);
  return edgesAt;
}

// As `lookUpEdges`, scanning the lists.
function scanEdges(nodes: TopologyNode[], edges: TopologyEdge[], seen: string[], drawnAt: number[]) {
  const isSeen = new Set(seen);
  const drawn = new Set(seen);
  const parents = new Set<string>();
  for (const { source, target } of edges) {
    if (isSeen.has(target) && !drawn.has(source)) {
      drawn.add(source);
      parents.add(source);
    }
  }
  if (parents.size > 0) for (let i = 0; i < nodes.length; i++) if (parents.has(nodes[i]!.id)) drawnAt.push(i);
  const edgesAt: number[] = [];
  for (let i = 0; i < edges.length; i++) {
    const { source, target } = edges[i]!;
    if (drawn.has(target) && drawn.has(source)) edgesAt.push(i);
  }
  return edgesAt;
}
