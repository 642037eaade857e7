// The holdings as one graph: boxes, their wallets, the wallets' token accounts. The user's
// arrangement (where each node stands, pan and zoom) is stored and laid over every later load of
// the records; token balances are read again when a transfer or a mint reports "done".
//
// The graph library's frame (pane, background, map, controls) is made as the page opens, out of
// sight under the loader, while the back end reads: made together with the loaded nodes it held
// the window's thread for a good part of the graph's first frame. The loaded graph then opens
// at its view inside that frame.
import "@xyflow/react/dist/style.css";
import "./topology.css";
import { Center, Loader, Stack, Text } from "@mantine/core";
import {
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  Controls,
  MiniMap,
  ReactFlow,
  useStore,
  type EdgeChange,
  type NodeChange,
  type Viewport,
} from "@xyflow/react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getAccountsOfEveryWallet } from "../../api/accounts";
import { afterNextPaint } from "../../lib/inFrames";
import { PAGE_AREA_HEIGHT } from "../../components/PageLayout/PageLayout";
import { listBoxes } from "../../api/boxes";
import { listMintsWithSupply } from "../../api/mints";
import { loadTopologySnapshot, saveTopologySnapshotInSlices } from "../../api/topology";
import { listWalletsWithBox } from "../../api/wallets";
import { errorText } from "../../lib/errors";
import { runInFrames } from "../../lib/inFrames";
import { nextTask } from "../../shell/inSlices";
import { useShellEvent } from "../../lib/events";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { MintWithSupply, ProgressPayload, TokenAccount } from "../../shell/commands";
import {
  buildInitialGraph,
  EDGE_TYPE,
  isSnapshotOf,
  isWholeSnapshot,
  mergeAllTokenAccountsInSlices,
  mergeSnapshotInSlices,
  readSnapshot,
  refreshBalances,
  toSnapshot,
  withDefaultEdgeType,
  type TopologyEdge,
  type TopologyNode,
  type TopologySnapshot,
} from "./graph";
import { layoutGraphInSlices } from "./layout";
import { afterPaint, createDelayedRun, exclusive, latestWinsWriter } from "./schedule";
import { NODE_TYPES } from "./TopologyNodes";
import { FIRST_FRAME_MARGIN, fittingViewport, MARGIN, visibleGraph, type Size } from "./visibleGraph";

const DEFAULT_EDGE_OPTIONS = { type: EDGE_TYPE, style: { strokeWidth: 1.5 } };
const HIDDEN = { visibility: "hidden" } as const;
// The graph fills the page's part of the window, so that all of it, its map and its controls
// are in view; a graph taller than the window left the fitted graph at its bottom edge and the
// controls below it.
const PANE_STYLE = { width: "100%", height: PAGE_AREA_HEIGHT, position: "relative" } as const;
const LOADER_STYLE = { position: "absolute", top: 0, left: 0, right: 0, zIndex: 10 } as const;

// The view a loaded graph opens with. A new object for every load, so that each load sets it
// once, even when the view is the same.
interface Opening {
  view: Viewport;
}

const sameView = (a: Viewport, b: Viewport) =>
  Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6 && Math.abs(a.zoom - b.zoom) < 1e-9;

// Sets the library's view to the opening one as soon as its pan and zoom exist (they are made
// after its first commit), before the frame that draws the loaded nodes.
function OpeningView({ opening }: { opening: Opening | null }) {
  const panZoom = useStore((s) => s.panZoom);
  useLayoutEffect(() => {
    if (opening !== null && panZoom !== null) void panZoom.setViewport(opening.view);
  }, [opening, panZoom]);
  return null;
}

// The stored text of a snapshot that no longer parses: the view lays its graph out afresh and
// its next write replaces the text, instead of failing every load for good.
const UNREADABLE_SNAPSHOT = "json decode failed for key `topology_cache`";

async function readStoredSnapshot(): Promise<unknown> {
  try {
    return await loadTopologySnapshot();
  } catch (e) {
    if (errorText(e).startsWith(UNREADABLE_SNAPSHOT)) return null;
    throw e;
  }
}

// One read for every wallet: a request per wallet queued a thousand requests behind each other.
async function accountsOfWallets(walletIds: string[]): Promise<TokenAccount[][]> {
  const byWallet = await getAccountsOfEveryWallet();
  return walletIds.map((id) => byWallet[id] ?? []);
}

export function TopologyPage() {
  const { t } = useTranslation("tg");
  const [nodes, setNodes] = useState<TopologyNode[]>([]);
  const [edges, setEdges] = useState<TopologyEdge[]>([]);
  const [loading, setLoading] = useState(true);
  const [ready, setReady] = useState(false);
  const [viewport, setViewport] = useState<Viewport | null>(null);
  // The stored viewport as the next load finds it.
  const lastViewport = useRef<Viewport | null>(null);
  useEffect(() => {
    lastViewport.current = viewport;
  }, [viewport]);
  // What the view shows while it moves (the stored viewport changes only when a move ends), and
  // the size of its pane: the nodes handed to the graph library are the ones they reach.
  const [view, setView] = useState<Viewport | null>(null);
  const [pane, setPane] = useState<Size | null>(null);
  // The library's frame is made in a task of its own after the frame that shows the loader, so
  // that neither holds the window long.
  const [frameWanted, setFrameWanted] = useState(false);
  useEffect(() => runInFrames([() => setFrameWanted(true)]), []);
  const [opening, setOpening] = useState<Opening | null>(null);
  // The view a load opened with: the library reports setting it as a move (without an input
  // event), which is neither drawn again nor stored.
  const opened = useRef<Viewport | null>(null);
  const isOpening = (event: unknown, next: Viewport) => event == null && opened.current !== null && sameView(next, opened.current);
  // Whether the frame showing a loaded graph has been drawn: until then only the nodes in the
  // window are handed to the library.
  const [wide, setWide] = useState(false);
  const paneElement = useRef<HTMLDivElement | null>(null);
  const measurePane = useCallback((element: HTMLDivElement | null) => {
    paneElement.current = element;
    if (element !== null) setPane({ width: element.clientWidth, height: element.clientHeight });
  }, []);
  useEffect(() => {
    const resized = () => {
      const element = paneElement.current;
      if (element !== null) setPane({ width: element.clientWidth, height: element.clientHeight });
    };
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, []);
  const [moves] = useState(() => {
    let frame = 0;
    let latest: Viewport | null = null;
    return {
      // At most one update a frame while the view is dragged or zoomed.
      moved(next: Viewport) {
        latest = next;
        if (frame === 0) {
          frame = requestAnimationFrame(() => {
            frame = 0;
            setView(latest);
          });
        }
      },
      cancel() {
        if (frame !== 0) cancelAnimationFrame(frame);
        frame = 0;
      },
    };
  });
  useEffect(() => () => moves.cancel(), [moves]);
  // The margin around the window is drawn once the frame showing a loaded graph is on screen.
  useEffect(() => (ready && !loading && !wide ? afterNextPaint(() => setWide(true)) : undefined), [ready, loading, wide]);
  // What the balance refresh reads: the wallets and mints of the last load.
  const lastLoad = useRef<{ walletIds: string[]; mints: MintWithSupply[] }>({ walletIds: [], mints: [] });
  const loads = useStaleGuard(null);

  const [refreshTokenBalances] = useState(() =>
    exclusive(async () => {
      const { walletIds, mints: known } = lastLoad.current;
      if (walletIds.length === 0) return;
      let answers: TokenAccount[][];
      try {
        answers = await accountsOfWallets(walletIds);
      } catch {
        return; // nodes stay as they are; the next "done" tries again
      }
      setNodes((current) => refreshBalances(current, answers.flat(), known));
    }),
  );
  const [balanceTimer] = useState(() => createDelayedRun(() => void refreshTokenBalances()));
  // What the database holds, as far as the page knows: what it last wrote, or what a load read
  // while none of its writes was under way. A change that leaves the stored value as it is (the
  // library measuring or selecting nodes, a visit that moved nothing) writes nothing.
  const stored = useRef<TopologySnapshot | null>(null);
  const writes = useRef({ running: 0, ended: 0 });
  // A write sends every node's place, a megabyte at ten thousand nodes: it waits until the frame
  // showing the change has been drawn, and is written to text and handed to the shell a slice
  // at a time, so that no task of the window's thread holds it long.
  const [snapshotWriter] = useState(() =>
    latestWinsWriter(async ({ nodes, viewport }: { nodes: TopologyNode[]; viewport: Viewport | null }) => {
      if (stored.current !== null && isSnapshotOf(stored.current, nodes, viewport)) return;
      const snapshot = toSnapshot(nodes, viewport);
      stored.current = null;
      writes.current.running++;
      try {
        await saveTopologySnapshotInSlices(snapshot);
        stored.current = snapshot;
      } finally {
        writes.current.running--;
        writes.current.ended++;
      }
    }, (run) => afterPaint(run)),
  );
  useEffect(() => () => balanceTimer.cancel(), [balanceTimer]);

  const load = useCallback(async () => {
    const isCurrent = loads.begin();
    setLoading(true);
    moves.cancel();
    setView(null);
    try {
      const started = performance.now();
      // A read that no write of the page's own crossed finds what the database holds.
      const quiet = writes.current.running === 0;
      const writesEnded = writes.current.ended;
      // Side by side: the stored arrangement read first held the other reads back by a round trip.
      const [storedValue, boxes, wallets, mintList, byWallet] = await Promise.all([
        readStoredSnapshot(),
        listBoxes(),
        listWalletsWithBox(),
        listMintsWithSupply(),
        getAccountsOfEveryWallet(),
      ]);
      const read = performance.now();
      // Marks for the pages bench's profile: the reads, then the graph's own work.
      performance.measure("topology:read", { start: started, end: read });
      const walletIds = wallets.map((w) => w.id);
      const answers = walletIds.map((id) => byWallet[id] ?? []);
      if (!isCurrent()) return;
      lastLoad.current = { walletIds, mints: mintList };
      const accountsByWallet = new Map(walletIds.map((id, i) => [id, answers[i] ?? []]));
      const arrangement = storedValue === null ? null : readSnapshot(storedValue);
      if (quiet && writes.current.running === 0 && writes.current.ended === writesEnded) {
        stored.current = arrangement !== null && isWholeSnapshot(storedValue, arrangement) ? arrangement : null;
      }
      // The view the graph opens with: the stored one, else the one the last move ended at, else
      // the whole graph fitted in the pane.
      const openWith = (graphNodes: TopologyNode[]) => {
        const element = paneElement.current;
        const size = element === null ? { width: 0, height: 0 } : { width: element.clientWidth, height: element.clientHeight };
        const view = arrangement?.viewport ?? lastViewport.current ?? fittingViewport(graphNodes, size);
        opened.current = view;
        setView(view);
        setOpening({ view });
        setWide(false);
      };
      // At a thousand wallets the steps below take a good part of a second, and the reading of
      // the answers before them tens of milliseconds: they run in tasks of their own, a slice at
      // a time, so the window keeps answering.
      if (arrangement === null) {
        await nextTask();
        if (!isCurrent()) return;
        const merged = await mergeAllTokenAccountsInSlices(buildInitialGraph(boxes, wallets), wallets, accountsByWallet, mintList);
        if (!isCurrent()) return;
        const graph = await layoutGraphInSlices(merged);
        if (!isCurrent()) return;
        setNodes(graph.nodes);
        setEdges(withDefaultEdgeType(graph.edges));
        openWith(graph.nodes);
      } else {
        await nextTask();
        if (!isCurrent()) return;
        // The nodes are made of the records just read, so their balances are today's.
        const graph = await mergeSnapshotInSlices(arrangement, boxes, wallets, accountsByWallet, mintList);
        if (!isCurrent()) return;
        setNodes(graph.nodes);
        setEdges(withDefaultEdgeType(graph.edges));
        if (arrangement.viewport) setViewport(arrangement.viewport);
        openWith(graph.nodes);
      }
      performance.measure("topology:graph", { start: read, end: performance.now() });
      setReady(true);
    } catch (e) {
      // A failed load shows what the graph held before; nothing is reported.
      console.warn("Failed to load topology:", e);
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [loads, moves]);

  useEffect(() => {
    void load();
  }, [load]);
  useRefreshListener(RefreshScope.TOPOLOGY, () => void load());

  // Every change after the first load writes the arrangement when it moved a node or the view;
  // a refresh that changed nothing keeps the same list and so writes nothing.
  useEffect(() => {
    if (ready) snapshotWriter.write({ nodes, viewport });
  }, [ready, nodes, viewport, snapshotWriter]);

  const onDone = (stage: ProgressPayload) => {
    if (stage === "done") balanceTimer.schedule();
  };
  useShellEvent("account-transfer-progress", onDone, ready);
  useShellEvent("mint-create-progress", onDone, ready);
  useShellEvent("mint-more-progress", onDone, ready);

  const onNodesChange = useCallback(
    (changes: NodeChange<TopologyNode>[]) => setNodes((current) => applyNodeChanges(changes, current)),
    [],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChange<TopologyEdge>[]) => setEdges((current) => applyEdgeChanges(changes, current)),
    [],
  );

  // The view a fresh graph opens with: the stored one, else the whole graph fitted in the pane.
  const shownView = useMemo(
    () => view ?? viewport ?? (pane === null ? null : fittingViewport(nodes, pane)),
    [view, viewport, pane, nodes],
  );
  const shown = useMemo(
    () =>
      shownView === null || pane === null
        ? null
        : visibleGraph(nodes, edges, shownView, pane, wide ? MARGIN : FIRST_FRAME_MARGIN),
    [nodes, edges, shownView, pane, wide],
  );

  return (
    <div ref={measurePane} style={PANE_STYLE}>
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
          style={loading ? HIDDEN : undefined}
          nodes={shown.nodes}
          edges={shown.edges}
          nodeTypes={NODE_TYPES}
          onNodesChange={onNodesChange}
          onEdgesChange={onEdgesChange}
          defaultEdgeOptions={DEFAULT_EDGE_OPTIONS}
          defaultViewport={shownView}
          onMove={(event, next) => {
            if (!isOpening(event, next)) moves.moved(next);
          }}
          onMoveEnd={(event, next) => {
            // Only the opening's own report is passed over: a later move back to the same view
            // (the controls' zoom or fit) is the user's.
            if (isOpening(event, next)) opened.current = null;
            else setViewport(next);
          }}
          multiSelectionKeyCode="Shift"
          selectionOnDrag
        >
          <OpeningView opening={opening} />
          <Background />
          <MiniMap />
          <Controls />
        </ReactFlow>
      )}
    </div>
  );
}
