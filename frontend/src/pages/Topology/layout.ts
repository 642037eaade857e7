// The first arrangement of a graph that has no stored one: ranks from top to bottom, each node
// centred over its children, trees side by side. The graph is a forest (boxes hold wallets,
// wallets hold token accounts), so one walk places every node: the time grows with the nodes, and
// thousands of wallets lay out in milliseconds where a general layered layout took a minute of
// the window's only thread.
import { runInSlices, runToEnd, type SliceTiming } from "../../shell/inSlices";
import { LAYOUT, type Graph, type TopologyNode } from "./graph";

// The gaps between neighbours and between ranks.
const NODE_GAP = 50;
const RANK_GAP = 50;
const SLOT = LAYOUT.nodeWidth + NODE_GAP;
const RANK = LAYOUT.nodeHeight + RANK_GAP;

// Nodes placed (or copied out) between two steps.
const NODES_PER_STEP = 250;

/**
 * Places every node and answers the graph with each node's top-left corner. A node's parent is
 * the source of the first edge that reaches it (edges to or from nodes that are not there are
 * left out); nodes without a parent start a tree, in the order of the node list, and children
 * keep the order of their edges. Edges stay as they are.
 */
export function layoutGraph(graph: Graph): Graph {
  return runToEnd(layoutSteps(graph));
}

/** As `layoutGraph`, giving the page's thread back between steps (lib/inSlices). */
export function layoutGraphInSlices(graph: Graph, timing?: SliceTiming): Promise<Graph> {
  return runInSlices(layoutSteps(graph), timing);
}

function* layoutSteps(graph: Graph): Generator<void, Graph> {
  // Nodes by their index in the list: a graph of thousands of wallets spent most of its layout
  // looking its ids up in maps.
  const { nodes: given } = graph;
  const indexOf = new Map<string, number>();
  given.forEach((n, i) => indexOf.set(n.id, i));
  const forest: Forest = { children: new Array(given.length), hasParent: new Uint8Array(given.length) };
  const { children, hasParent } = forest;
  for (const e of graph.edges) {
    const source = indexOf.get(e.source);
    const target = indexOf.get(e.target);
    if (source === undefined || target === undefined || source === target || hasParent[target]) continue;
    hasParent[target] = 1;
    const list = children[source];
    if (list) list.push(target);
    else children[source] = [target];
  }
  yield;

  const { xs, ys } = yield* placeForest(forest);
  const nodes: TopologyNode[] = [];
  for (const [i, n] of given.entries()) {
    nodes.push({ ...n, position: { x: xs[i]!, y: ys[i]! }, style: { ...n.style } } as TopologyNode);
    if (nodes.length % NODES_PER_STEP === 0) yield;
  }
  return { nodes, edges: graph.edges };
}

/**
 * Nodes by their index, each with its children in order (`children`, none where undefined) and
 * whether it is one (`hasParent`).
 */
export interface Forest {
  children: (number[] | undefined)[];
  hasParent: Uint8Array;
}

/**
 * The top-left corner of every node of `forest` (x in `xs`, y in `ys`, by index): a leaf takes
 * the next free slot of its row, a parent stands over the middle of its first and last child.
 * The nodes without a parent start a tree each, in index order; then every node not reached
 * (one only reachable through a cycle) starts one.
 */
export function* placeForest({ children, hasParent }: Forest): Generator<void, { xs: Float64Array; ys: Float64Array }> {
  const count = hasParent.length;
  const placedAt = new Uint8Array(count);
  const xs = new Float64Array(count);
  const ys = new Float64Array(count);
  // The walk's stack, one entry a rank: the node, its next child to look at, and its first and
  // last child placed from it (-1 for none). Arrays of numbers, not an object an entry: a graph
  // of tens of thousands of nodes spent much of its layout making and collecting those.
  const stackAt = new Int32Array(count);
  const stackNext = new Int32Array(count);
  const stackFirst = new Int32Array(count);
  const stackLast = new Int32Array(count);
  let nextSlot = 0;
  let placed = 0;
  // Depth-first, children before their parent, without recursion. A node is claimed when it is
  // first reached, so a cycle back to it is not followed.
  function* place(root: number): Generator<void, void> {
    let top = 0;
    stackAt[0] = root;
    stackNext[0] = 0;
    stackFirst[0] = -1;
    stackLast[0] = -1;
    placedAt[root] = 1;
    while (top >= 0) {
      const at = stackAt[top]!;
      const kids = children[at];
      if (kids !== undefined && stackNext[top]! < kids.length) {
        const child = kids[stackNext[top]!++]!;
        if (placedAt[child]) continue;
        placedAt[child] = 1;
        if (stackFirst[top]! < 0) stackFirst[top] = child;
        stackLast[top] = child;
        top++;
        stackAt[top] = child;
        stackNext[top] = 0;
        stackFirst[top] = -1;
        stackLast[top] = -1;
        continue;
      }
      const first = stackFirst[top]!;
      xs[at] = first < 0 ? nextSlot++ * SLOT : (xs[first]! + xs[stackLast[top]!]!) / 2;
      ys[at] = top * RANK;
      top--;
      if (++placed % NODES_PER_STEP === 0) yield;
    }
  }
  for (let i = 0; i < count; i++) if (!hasParent[i] && !placedAt[i]) yield* place(i);
  // Nodes only reachable through a cycle.
  for (let i = 0; i < count; i++) if (!placedAt[i]) yield* place(i);
  return { xs, ys };
}
