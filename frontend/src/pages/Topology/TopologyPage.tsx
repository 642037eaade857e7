// The holdings as one graph: boxes, their wallets, the wallets' token accounts. The user's
// arrangement (where each node stands, pan and zoom) is stored and laid over every later load of
// the records; token balances are read again when a transfer or a mint reports "done".
//
// The graph library's frame (pane, background, map, controls) is made as the page opens, out of
// sight under the loader, while the back end reads: made together with the loaded nodes it held
// the window's thread for a good part of the graph's first frame. The loaded graph then opens
// at its view inside that frame.
//
// The page's parts: the load (graphLoad.ts), the arrangement laid over it and stored
// (arrangement.ts), the balances read again (balances.ts), the view and its moves (graphView.ts).
import "@xyflow/react/dist/style.css";
import "./topology.css";
import { Center, Loader, Stack, Text } from "@mantine/core";
import { Background, Controls, MiniMap, ReactFlow, useStore } from "@xyflow/react";
import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { PAGE_AREA_HEIGHT } from "../../components/PageLayout/PageLayout";
import { runInFrames } from "../../lib/inFrames";
import { PAGES } from "../../lib/pages";
import { quietThread } from "../../lib/quietThread";
import { EDGE_TYPE } from "./graph";
import { useGraphLoad } from "./graphLoad";
import { useGraphView, type Opening } from "./graphView";
import { NODE_TYPES } from "./TopologyNodes";
import { FIRST_FRAME_MARGIN, fittingViewport, indexEdges, MARGIN, visibleGraph } from "./visibleGraph";

const DEFAULT_EDGE_OPTIONS = { type: EDGE_TYPE, style: { strokeWidth: 1.5 } };
const HIDDEN = { visibility: "hidden" } as const;
// The boxes and wallets shown ahead of their accounts are a view only: nothing in it is moved,
// chosen or followed until the whole graph replaces it.
const EARLY = { pointerEvents: "none" } as const;
// The graph fills the page's part of the window, so that all of it, its map and its controls
// are in view; a graph taller than the window left the fitted graph at its bottom edge and the
// controls below it.
const PANE_STYLE = { width: "100%", height: PAGE_AREA_HEIGHT, position: "relative" } as const;
const LOADER_STYLE = { position: "absolute", top: 0, left: 0, right: 0, zIndex: 10 } as const;

// Sets the library's view to the opening one as soon as its pan and zoom exist (they are made
// after its first commit), before the frame that draws the loaded nodes.
function OpeningView({ opening }: { opening: Opening | null }) {
  const panZoom = useStore((s) => s.panZoom);
  useLayoutEffect(() => {
    if (opening !== null && panZoom !== null) void panZoom.setViewport(opening.view);
  }, [opening, panZoom]);
  return null;
}

export function TopologyPage() {
  const { t } = useTranslation(PAGES.topology.texts.names);
  // The library's frame is made in a task of its own after the frame that shows the loader, so
  // that neither holds the window long.
  const [frameWanted, setFrameWanted] = useState(false);
  useEffect(() => runInFrames([() => setFrameWanted(true)]), []);
  const view = useGraphView();
  const { nodes, edges, loading, early, wide, onNodesChange, onEdgesChange } = useGraphLoad(view);
  const { pane, viewport } = view;

  // The view a fresh graph opens with: the stored one, else the whole graph fitted in the pane.
  const shownView = useMemo(
    () => view.view ?? viewport ?? (pane === null ? null : fittingViewport(nodes, pane)),
    [view.view, viewport, pane, nodes],
  );
  // The nodes handed to the graph library: the ones the view reaches.
  const shown = useMemo(
    () =>
      shownView === null || pane === null
        ? null
        : visibleGraph(nodes, edges, shownView, pane, wide ? MARGIN : FIRST_FRAME_MARGIN),
    [nodes, edges, shownView, pane, wide],
  );
  // What the view draws is found faster once the edges are indexed, which is left to a quiet moment.
  useEffect(() => quietThread(() => indexEdges(nodes, edges)), [nodes, edges]);

  return (
    <div ref={view.measurePane} style={PANE_STYLE}>
      {loading && (
        <Center mih={400} style={LOADER_STYLE}>
          <Stack align="center" gap="xs">
            <Loader />
            <Text size="sm" c="dimmed">
              {t("loading")}
            </Text>
          </Stack>
        </Center>
      )}
      {frameWanted && shown !== null && shownView !== null && (
        <ReactFlow
          style={early ? EARLY : loading ? HIDDEN : undefined}
          nodes={shown.nodes}
          edges={shown.edges}
          nodeTypes={NODE_TYPES}
          onNodesChange={onNodesChange}
          onEdgesChange={onEdgesChange}
          defaultEdgeOptions={DEFAULT_EDGE_OPTIONS}
          defaultViewport={shownView}
          onMove={view.onMove}
          onMoveEnd={view.onMoveEnd}
          multiSelectionKeyCode="Shift"
          selectionOnDrag
        >
          <OpeningView opening={view.opening} />
          <Background />
          <MiniMap />
          <Controls />
        </ReactFlow>
      )}
    </div>
  );
}
