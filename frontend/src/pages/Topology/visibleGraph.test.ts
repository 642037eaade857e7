import { describe, expect, it } from "vitest";
import type { Viewport } from "@xyflow/react";
import type { TopologyEdge, TopologyNode } from "./graph";
import { FIRST_FRAME_MARGIN, fittingStoredPlaces, fittingViewport, indexEdges, MARGIN, visibleGraph, type Size } from "./visibleGraph";

const node = (id: string, x: number, y: number): TopologyNode =>
  ({ id, type: "wallet", position: { x, y }, data: { kind: "wallet", wallet: {}, label: id } }) as unknown as TopologyNode;
const edge = (source: string, target: string): TopologyEdge => ({ id: `${source}->${target}`, source, target });

// A wallet far to the left with one account beside it and one in the window, and its box above
// it; a box over the window's wallet; a node far below.
const nodes = [
  node("wallet:far", -50_000, 90),
  node("ta:near-far", -49_770, 180),
  node("ta:seen", 400, 180),
  node("box:b", 400, 0),
  node("wallet:seen", 600, 90),
  node("ta:below", 600, 90_000),
  node("box:far", -50_000, 0),
];
const edges = [
  edge("box:far", "wallet:far"),
  edge("wallet:far", "ta:near-far"),
  edge("wallet:far", "ta:seen"),
  edge("box:b", "wallet:seen"),
  edge("wallet:seen", "ta:below"),
];
const pane = { width: 1000, height: 800 };

// Until its edges are indexed a graph's lists are scanned: each is drawn both ways (a copy of the
// edges has no index).
describe.each([
  ["before its edges are indexed", (_: TopologyNode[], e: TopologyEdge[]) => [...e]],
  ["once its edges are indexed", (n: TopologyNode[], e: TopologyEdge[]) => (indexEdges(n, e), e)],
])("visibleGraph %s", (_, edgesOf) => {
  const draw = (n: TopologyNode[], e: TopologyEdge[], ...rest: [Viewport, Size, number?]) => visibleGraph(n, edgesOf(n, e), ...rest);

  it("draws the nodes in the window, the parents they hang from, and the edges among them", () => {
    const shown = draw(nodes, edges, { x: 0, y: 0, zoom: 1 }, pane);
    expect(shown.nodes.map((n) => n.id)).toEqual(["wallet:far", "ta:seen", "box:b", "wallet:seen"]);
    expect(shown.edges.map((e) => e.id)).toEqual(["wallet:far->ta:seen", "box:b->wallet:seen"]);
  });

  it("follows the view: a pan to the far wallet draws it and its neighbour instead", () => {
    const shown = draw(nodes, edges, { x: 50_000, y: 0, zoom: 1 }, pane);
    expect(shown.nodes.map((n) => n.id)).toEqual(["wallet:far", "ta:near-far", "box:far"]);
  });

  // A graph's first frame draws what the window meets; the margin around it follows.
  it.each([
    [FIRST_FRAME_MARGIN, ["reaching-in", "inside"]],
    [MARGIN, ["reaching-in", "inside", "beside"]],
  ])("with a margin of %s windows draws %j", (margin, drawn) => {
    const row = [node("reaching-in", -300, 0), node("inside", 500, 0), node("beside", 1200, 0), node("far", 1600, 0)];
    expect(draw(row, [], { x: 0, y: 0, zoom: 1 }, pane, margin).nodes.map((n) => n.id)).toEqual(drawn);
  });

  it("keeps selected and dragged nodes drawn, without their parents, and draws no node for a parent that is not there", () => {
    const marked = nodes.map((n) => (n.id === "ta:near-far" ? { ...n, selected: true } : n.id === "ta:below" ? { ...n, dragging: true } : n));
    const fromGone = [...edges, edge("box:gone", "wallet:seen")];
    const shown = draw(marked, fromGone, { x: 0, y: 0, zoom: 1 }, pane);
    expect(shown.nodes.map((n) => n.id)).toEqual(["wallet:far", "ta:near-far", "ta:seen", "box:b", "wallet:seen", "ta:below"]);
    expect(shown.edges.map((e) => e.id)).toEqual(["wallet:far->ta:seen", "box:b->wallet:seen", "box:gone->wallet:seen"]);
    // The same lists again, and after a move of a node (a new list in the same order).
    expect(draw(marked, fromGone, { x: 0, y: 0, zoom: 1 }, pane)).toEqual(shown);
    const moved = marked.map((n) => (n.id === "box:b" ? { ...n, position: { x: 420, y: 0 } } : n));
    expect(draw(moved, fromGone, { x: 0, y: 0, zoom: 1 }, pane).nodes.map((n) => n.id)).toEqual(shown.nodes.map((n) => n.id));
  });

  it("draws everything while the pane has no size yet", () => {
    expect(visibleGraph(nodes, edges, { x: 0, y: 0, zoom: 1 }, { width: 0, height: 0 })).toEqual({ nodes, edges });
  });
});

describe("fittingViewport", () => {
  it("centres a small graph within the zoom limit and a wide one at the least zoom", () => {
    expect(fittingViewport([node("a", 0, 0)], pane)).toEqual({ x: 500 - 90 * 2, y: 400 - 20 * 2, zoom: 2 });
    const wide = fittingViewport([node("a", 0, 0), node("b", 100_000, 0)], pane);
    expect(wide.zoom).toBe(0.5);
    expect(wide.x).toBe(500 - (100_180 / 2) * 0.5);
  });

  it("fits stored places as it fits nodes standing there", () => {
    const places = nodes.map((n): [string, number, number] => [n.id, n.position.x, n.position.y]);
    expect(fittingStoredPlaces(places, pane)).toEqual(fittingViewport(nodes, pane));
    expect(fittingStoredPlaces([], pane)).toEqual(fittingViewport([], pane));
  });
});
