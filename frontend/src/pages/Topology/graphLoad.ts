// The graph the page shows: loaded as the page opens and on every refresh of "topology" (or
// "all"), laid over the stored arrangement, then changed as the user moves its nodes.
import {
  applyEdgeChanges,
  applyNodeChanges,
  type EdgeChange,
  type NodeChange,
} from "@xyflow/react";
import { useCallback, useEffect, useState } from "react";
import { getAccountsOfEveryWallet } from "../../api/accounts";
import { listBoxes } from "../../api/boxes";
import { listMintsWithSupply } from "../../api/mints";
import { listWalletsWithBox } from "../../api/wallets";
import { afterNextPaint } from "../../lib/inFrames";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { arrangeGraph, useArrangement } from "./arrangement";
import { useBalanceRefresh } from "./balances";
import { withDefaultEdgeType, type TopologyEdge, type TopologyNode } from "./graph";
import type { GraphView } from "./graphView";

/**
 * Loads the graph, and opens `view` on every graph loaded. A load begun later wins over an
 * earlier one still under way; a failed load shows what the graph held before, and is not
 * reported. `loading` is true from the start of a load until it ends; `wide` once the frame
 * showing a loaded graph has been drawn (until then only the nodes in the window are drawn).
 */
export function useGraphLoad({ viewport, forget, open }: GraphView) {
  const [nodes, setNodes] = useState<TopologyNode[]>([]);
  const [edges, setEdges] = useState<TopologyEdge[]>([]);
  const [loading, setLoading] = useState(true);
  const [ready, setReady] = useState(false);
  const [wide, setWide] = useState(false);
  useEffect(() => (ready && !loading && !wide ? afterNextPaint(() => setWide(true)) : undefined), [ready, loading, wide]);
  const { read } = useArrangement(ready, nodes, viewport);
  const rememberLoad = useBalanceRefresh(setNodes, ready);
  const loads = useStaleGuard(null);

  const load = useCallback(async () => {
    const isCurrent = loads.begin();
    setLoading(true);
    forget();
    try {
      const started = performance.now();
      // Side by side: the stored arrangement read first held the other reads back by a round trip.
      const stored = read();
      const [storedValue, boxes, wallets, mints, byWallet] = await Promise.all([
        stored.value,
        listBoxes(),
        listWalletsWithBox(),
        listMintsWithSupply(),
        getAccountsOfEveryWallet(),
      ]);
      const readEnd = performance.now();
      // Marks for the pages bench's profile: the reads, then the graph's own work.
      performance.measure("topology:read", { start: started, end: readEnd });
      if (!isCurrent()) return;
      const walletIds = wallets.map((w) => w.id);
      rememberLoad(walletIds, mints);
      const accountsByWallet = new Map(walletIds.map((id) => [id, byWallet[id] ?? []]));
      const arrangement = stored.arrangement(storedValue);
      const graph = await arrangeGraph({ boxes, wallets, accountsByWallet, mints }, arrangement, isCurrent);
      if (graph === null) return;
      setNodes(graph.nodes);
      setEdges(withDefaultEdgeType(graph.edges));
      open(graph.nodes, arrangement?.viewport);
      setWide(false);
      performance.measure("topology:graph", { start: readEnd, end: performance.now() });
      setReady(true);
    } catch (e) {
      console.warn("Failed to load topology:", e);
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [loads, forget, open, read, rememberLoad]);

  useEffect(() => {
    void load();
  }, [load]);
  useRefreshListener(RefreshScope.TOPOLOGY, () => void load());

  const onNodesChange = useCallback(
    (changes: NodeChange<TopologyNode>[]) => setNodes((current) => applyNodeChanges(changes, current)),
    [],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChange<TopologyEdge>[]) => setEdges((current) => applyEdgeChanges(changes, current)),
    [],
  );

  return { nodes, edges, loading, wide, onNodesChange, onEdgesChange };
}
