// The first arrangement of a graph that has no stored one: ranks from top to bottom.
import { graphlib, layout } from "@dagrejs/dagre";
import { LAYOUT, type Graph, type TopologyNode } from "./graph";

/**
 * Places every node with the layout library (all nodes one size) and answers the graph with
 * each node's top-left corner; a node the library did not place keeps its position. Edges
 * stay as they are.
 */
export function layoutGraph(graph: Graph): Graph {
  const g = new graphlib.Graph();
  g.setGraph({ rankdir: LAYOUT.direction });
  g.setDefaultEdgeLabel(() => ({}));
  for (const n of graph.nodes) g.setNode(n.id, { width: LAYOUT.nodeWidth, height: LAYOUT.nodeHeight });
  // An edge to a node that is not there would make the library add one without a size.
  for (const e of graph.edges) if (g.hasNode(e.source) && g.hasNode(e.target)) g.setEdge(e.source, e.target);
  layout(g);
  const nodes = graph.nodes.map((n): TopologyNode => {
    const placed = g.node(n.id);
    if (!placed || !Number.isFinite(placed.x) || !Number.isFinite(placed.y)) return n;
    return {
      ...n,
      position: { x: placed.x - LAYOUT.nodeWidth / 2, y: placed.y - LAYOUT.nodeHeight / 2 },
      style: { ...n.style },
    } as TopologyNode;
  });
  return { nodes, edges: graph.edges };
}
