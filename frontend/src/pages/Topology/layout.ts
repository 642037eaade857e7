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
  const hasParent = new Uint8Array(given.length);
  const children: (number[] | undefined)[] = new Array(given.length);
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

  // Top-left corners; a leaf takes the next free slot of its row, a parent stands over the
  // middle of its first and last child.
  const placedAt = new Uint8Array(given.length);
  const xs = new Float64Array(given.length);
  const ys = new Float64Array(given.length);
  let nextSlot = 0;
  let placed = 0;
  // Depth-first, children before their parent, without recursion. A node is claimed when it is
  // first reached, so a cycle back to it is not followed.
  function* place(root: number): Generator<void, void> {
    const stack: { at: number; depth: number; next: number; placed: number[] }[] = [{ at: root, depth: 0, next: 0, placed: [] }];
    placedAt[root] = 1;
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      const kids = children[top.at] ?? [];
      if (top.next < kids.length) {
        const child = kids[top.next++]!;
        if (placedAt[child]) continue;
        placedAt[child] = 1;
        top.placed.push(child);
        stack.push({ at: child, depth: top.depth + 1, next: 0, placed: [] });
        continue;
      }
      stack.pop();
      const { placed: kidsPlaced } = top;
      xs[top.at] = kidsPlaced.length === 0 ? nextSlot++ * SLOT : (xs[kidsPlaced[0]!]! + xs[kidsPlaced[kidsPlaced.length - 1]!]!) / 2;
      ys[top.at] = top.depth * RANK;
      if (++placed % NODES_PER_STEP === 0) yield;
    }
  }
  for (let i = 0; i < given.length; i++) if (!hasParent[i] && !placedAt[i]) yield* place(i);
  // Nodes only reachable through a cycle.
  for (let i = 0; i < given.length; i++) if (!placedAt[i]) yield* place(i);

  const nodes: TopologyNode[] = [];
  for (const [i, n] of given.entries()) {
    nodes.push({ ...n, position: { x: xs[i]!, y: ys[i]! }, style: { ...n.style } } as TopologyNode);
    if (nodes.length % NODES_PER_STEP === 0) yield;
  }
  return { nodes, edges: graph.edges };
}
