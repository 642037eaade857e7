// The graph the page shows: loaded as the page opens and on every refresh of "topology" (or
// "all"), laid over the stored arrangement, then changed as the user moves its nodes.
import {
  applyEdgeChanges,
  applyNodeChanges,
  type EdgeChange,
  type NodeChange,
} from "@xyflow/react";
import { useCallback, useEffect, useState } from "react";
import { getAccountsOfEveryWallet, type AccountsWindow } from "../../api/accounts";
import { listBoxes } from "../../api/boxes";
import { listMintsWithSupply } from "../../api/mints";
import { listWalletsWithBox } from "../../api/wallets";
import type { MintWithSupply, WalletWithBox } from "../../shell/commands";
import { afterNextPaint } from "../../lib/inFrames";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { arrangeGraph, useArrangement } from "./arrangement";
import { useBalanceRefresh } from "./balances";
import { TokenNodesAhead, withDefaultEdgeType, withMints, type TopologyEdge, type TopologyNode } from "./graph";
import type { GraphView } from "./graphView";

/**
 * What makes the nodes of each window of token accounts in `ahead` as it comes, with the records
 * of the wallets listing them; the windows that come before the wallets wait for them.
 */
function aheadOfWallets(
  ahead: TokenNodesAhead,
  walletsRead: Promise<WalletWithBox[]>,
  isCurrent: () => boolean,
): (window: AccountsWindow) => void {
  let walletOf: Map<string, WalletWithBox> | null = null;
  let waiting: AccountsWindow[] = [];
  const make = ({ byWallet }: AccountsWindow) => {
    if (walletOf === null || !isCurrent()) return;
    for (const [walletId, accounts] of Object.entries(byWallet)) ahead.make(walletId, walletOf.get(walletId), accounts);
  };
  walletsRead.then(
    (wallets) => {
      walletOf = new Map(wallets.map((w) => [w.id, w]));
      waiting.forEach(make);
      waiting = [];
    },
    // The load fails with the read; the nodes are then never needed.
    () => {},
  );
  return (window) => {
    if (walletOf === null) waiting.push(window);
    else make(window);
  };
}

/**
 * Loads the graph, and opens `view` on every graph loaded. A load begun later wins over an
 * earlier one still under way; a failed load shows what the graph held before, and is not
 * reported. The mint list (with its supplies from the node) is not waited for: it goes into the
 * token accounts' nodes when it comes. `loading` is true from the start of a load until it ends; `wide` once the frame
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
    // The mints' supplies come from the node, a hundred mints a request: a list of 10,000 took
    // seconds, and as long again with a slow node. The graph is drawn from the stored records
    // alone; the mint list is laid into its nodes when it comes.
    const listed: { mints: MintWithSupply[] | null } = { mints: null };
    const mintsRead = listMintsWithSupply().then((mints) => {
      listed.mints = mints;
      return mints;
    });
    // Its failure is no failure of the load: the graph does not wait for it.
    mintsRead.catch(() => {});
    try {
      const started = performance.now();
      // Side by side: the stored arrangement read first held the other reads back by a round trip.
      const stored = read();
      const walletsRead = listWalletsWithBox();
      // The token accounts come a window at a time; their nodes are made as each window comes
      // (once the wallets are known), while the next ones are read.
      const ahead = new TokenNodesAhead();
      const accountsRead = getAccountsOfEveryWallet(aheadOfWallets(ahead, walletsRead, isCurrent));
      const [storedValue, boxes, wallets, byWallet] = await Promise.all([
        stored.value,
        listBoxes(),
        walletsRead,
        accountsRead,
      ]);
      const readEnd = performance.now();
      // Marks for the pages bench's profile: the reads, then the graph's own work.
      performance.measure("topology:read", { start: started, end: readEnd });
      if (!isCurrent()) return;
      const walletIds = wallets.map((w) => w.id);
      const accountsByWallet = new Map(walletIds.map((id) => [id, byWallet[id] ?? []]));
      const arrangement = stored.arrangement(storedValue);
      // A list that came in the meantime goes into the nodes as they are made.
      const mints = listed.mints ?? [];
      rememberLoad(walletIds, mints);
      const graph = await arrangeGraph({ boxes, wallets, accountsByWallet, mints }, arrangement, isCurrent, ahead);
      if (graph === null) return;
      setNodes(graph.nodes);
      setEdges(withDefaultEdgeType(graph.edges));
      open(graph.nodes, arrangement?.viewport);
      setWide(false);
      performance.measure("topology:graph", { start: readEnd, end: performance.now() });
      setReady(true);
      if (listed.mints === null) {
        // A failed read leaves the nodes without their mints' records.
        void mintsRead.then((later) => {
          if (!isCurrent()) return;
          rememberLoad(walletIds, later);
          setNodes((current) => withMints(current, later));
        }, () => {});
      }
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
