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
  const ids = new Set(graph.nodes.map((n) => n.id));
  const parent = new Map<string, string>();
  const children = new Map<string, string[]>();
  for (const e of graph.edges) {
    if (!ids.has(e.source) || !ids.has(e.target) || e.source === e.target || parent.has(e.target)) continue;
    parent.set(e.target, e.source);
    const list = children.get(e.source);
    if (list) list.push(e.target);
    else children.set(e.source, [e.target]);
  }
  yield;

  // Top-left corners; a leaf takes the next free slot of its row, a parent stands over the
  // middle of its first and last child.
  const corner = new Map<string, { x: number; y: number }>();
  let nextSlot = 0;
  let placed = 0;
  // Depth-first, children before their parent, without recursion. A node is claimed when it is
  // first reached, so a cycle back to it is not followed.
  function* place(root: string): Generator<void, void> {
    const stack: { id: string; depth: number; next: number; placed: string[] }[] = [{ id: root, depth: 0, next: 0, placed: [] }];
    corner.set(root, { x: 0, y: 0 });
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      const kids = children.get(top.id) ?? [];
      if (top.next < kids.length) {
        const child = kids[top.next++]!;
        if (corner.has(child)) continue;
        corner.set(child, { x: 0, y: 0 });
        top.placed.push(child);
        stack.push({ id: child, depth: top.depth + 1, next: 0, placed: [] });
        continue;
      }
      stack.pop();
      const { placed: kidsPlaced } = top;
      const x =
        kidsPlaced.length === 0
          ? nextSlot++ * SLOT
          : (corner.get(kidsPlaced[0]!)!.x + corner.get(kidsPlaced[kidsPlaced.length - 1]!)!.x) / 2;
      corner.set(top.id, { x, y: top.depth * RANK });
      if (++placed % NODES_PER_STEP === 0) yield;
    }
  }
  for (const n of graph.nodes) if (!parent.has(n.id) && !corner.has(n.id)) yield* place(n.id);
  // Nodes only reachable through a cycle.
  for (const n of graph.nodes) if (!corner.has(n.id)) yield* place(n.id);

  const nodes: TopologyNode[] = [];
  for (const n of graph.nodes) {
    const c = corner.get(n.id)!;
    nodes.push({ ...n, position: { x: c.x, y: c.y }, style: { ...n.style } } as TopologyNode);
    if (nodes.length % NODES_PER_STEP === 0) yield;
  }
  return { nodes, edges: graph.edges };
}
