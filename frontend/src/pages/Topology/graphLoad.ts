// The graph the page shows: loaded as the page opens and on every refresh of "topology" (or
// "all"), laid over the stored arrangement, then changed as the user moves its nodes.
import {
  applyEdgeChanges,
  applyNodeChanges,
  type EdgeChange,
  type NodeChange,
  type Viewport,
} from "@xyflow/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { countAccountsOfEveryWallet, getAccounts, getAccountsOfEveryWallet, type AccountsWindow } from "../../api/accounts";
import { listBoxes } from "../../api/boxes";
import { listMintsWithSupply } from "../../api/mints";
import { listWalletsWithBox } from "../../api/wallets";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { afterNextPaint, afterNextPaintOrTimeout, nextFrame } from "../../lib/inFrames";
import { nextMessage } from "../../shell/inSlices";
import { useFirstLoad } from "../../lib/firstLoad";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { arrangeGraph, useArrangement } from "./arrangement";
import { useBalanceRefresh } from "./balances";
import {
  mergeSnapshot,
  readSnapshot,
  TokenNodesAhead,
  withDefaultEdgeType,
  withMeasuresOf,
  withMints,
  type Graph,
  type TopologyEdge,
  type TopologyNode,
} from "./graph";
import { sameView, type GraphView } from "./graphView";
import { firstPlaces, firstView, viewedPart, type RowsOfWallet } from "./firstGraph";
import { fittingCorners, fittingStoredPlaces } from "./visibleGraph";

// The most wallets a first view reads the accounts of one by one before the listing is read.
const EARLY_READS = 64;

/**
 * What makes the nodes of each window of token accounts in `ahead` as it comes (`take`), with the
 * records of the wallets listing them. The windows that come before the wallets wait for them and
 * are then made a window a task (several at once held the window past a frame); `made` settles
 * once those are made, or the wallets' read failed. Without a stored arrangement (`stored` read
 * as null) the windows are held instead, and made only when `release` is called: the page's first
 * view is drawn from the records' places before any of their nodes (the answers waited on the
 * making of tens of thousands of nodes they were read beside).
 */
function aheadOfWallets(
  ahead: TokenNodesAhead,
  walletsRead: Promise<WalletWithBox[]>,
  stored: Promise<unknown>,
  isCurrent: () => boolean,
) {
  let walletOf: Map<string, WalletWithBox> | null = null;
  let holding = false;
  const waiting: AccountsWindow[] = [];
  const make = ({ byWallet }: AccountsWindow) => {
    if (walletOf === null || !isCurrent()) return;
    for (const [walletId, accounts] of Object.entries(byWallet)) ahead.make(walletId, walletOf.get(walletId), accounts);
  };
  const makeWaiting = async () => {
    for (let window = waiting.shift(); window !== undefined && isCurrent(); window = waiting.shift()) {
      make(window);
      await nextMessage();
    }
  };
  const made = Promise.all([walletsRead, stored.catch(() => undefined)]).then(
    async ([wallets, value]) => {
      walletOf = new Map(wallets.map((w) => [w.id, w]));
      holding = value === null;
      if (!holding) await makeWaiting();
    },
    // The load fails with the read; the nodes are then never needed.
    () => {},
  );
  const take = (window: AccountsWindow) => {
    if (walletOf === null || holding || waiting.length > 0) waiting.push(window);
    else make(window);
  };
  const release = async () => {
    holding = false;
    await makeWaiting();
  };
  return { take, made, held: () => holding, release };
}

/**
 * Loads the graph, and opens `view` on every graph loaded. A load begun later wins over an
 * earlier one still under way; a failed load shows what the graph held before, and is not
 * reported. The mint list (with its supplies from the node) is not waited for: it goes into the
 * token accounts' nodes when it comes. Over a stored arrangement, the boxes and wallets are shown
 * at their places while the accounts are read (`early`), a view only; without one, the part of the
 * first arrangement the view opens on is shown so once the accounts are read, while the whole
 * graph is made. `loading` is true from the start of a load until it ends; `wide` once the frame
 * showing a loaded graph has been drawn (until then only the nodes in the window are drawn).
 */
export function useGraphLoad({ viewport, forget, viewFor, openAt, paneSize }: GraphView) {
  const [nodes, setNodes] = useState<TopologyNode[]>([]);
  const [edges, setEdges] = useState<TopologyEdge[]>([]);
  const [loading, setLoading] = useState(true);
  const [ready, setReady] = useState(false);
  const [wide, setWide] = useState(false);
  // While a load reads the token accounts over a stored arrangement, its boxes and wallets are
  // shown at their places ahead (`early`): a view only, which nothing moves and nothing stores.
  const [early, setEarly] = useState(false);
  // The graph shown before the first early one, which a failed load shows again.
  const beforeEarly = useRef<Graph | null>(null);
  const shown = useRef<Graph>({ nodes, edges });
  useEffect(() => {
    shown.current = { nodes, edges };
  }, [nodes, edges]);
  useEffect(() => (ready && !loading && !wide ? afterNextPaint(() => setWide(true)) : undefined), [ready, loading, wide]);
  // The page's first load, until the frame of the whole graph is drawn (or the load failed): work
  // that waits for a quiet window (the collection after a page is left, the edges' index) waits for
  // its end too. Its reads and frames left the thread quiet enough by the timers' measure, and that
  // collection came at about a second, in the middle of the graph's making.
  const endFirstLoad = useFirstLoad();
  useEffect(() => {
    if (!loading && (wide || !ready)) endFirstLoad();
  }, [loading, wide, ready, endFirstLoad]);
  const { read } = useArrangement(ready && !early, nodes, viewport);
  const rememberLoad = useBalanceRefresh(setNodes, ready);
  const loads = useStaleGuard(null);

  const load = useCallback(async () => {
    const isCurrent = loads.begin();
    setLoading(true);
    forget();
    // The view the early graph opened with, kept when the whole graph would open with it too.
    let earlyView: Viewport | null = null;
    // A view only, shown while the whole graph is read or made: nothing in it moves or is stored.
    const showEarly = (graph: Graph, view: Viewport, stored: Viewport | undefined) => {
      beforeEarly.current ??= shown.current;
      setNodes(graph.nodes);
      setEdges(withDefaultEdgeType(graph.edges));
      setEarly(true);
      openAt(view, stored);
      earlyView = view;
      setWide(false);
    };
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
    // Shows the part of the first arrangement of the records the view opens on, with the accounts
    // it draws from `readRows`; false when it is not shown (a later load began, the records make
    // no such arrangement, or `readRows` gave null).
    const showFirst = async (
      boxes: Box[],
      wallets: WalletWithBox[],
      countOf: (walletId: string) => number,
      readRows: (rows: RowsOfWallet[]) => Map<string, TokenAccount[]> | null | Promise<Map<string, TokenAccount[]> | null>,
    ) => {
      if (!isCurrent()) return false;
      const places = firstPlaces(boxes, wallets, countOf);
      if (places === null) return false;
      const view = viewFor([], undefined, (pane) => fittingCorners(places.xs, places.ys, pane));
      const part = viewedPart(places, view, paneSize());
      const rowsOf = await readRows(part.rows);
      if (rowsOf === null || !isCurrent()) return false;
      const first = firstView(places, part, rowsOf, listed.mints ?? []);
      if (first === null) return false;
      showEarly(first, view, undefined);
      return true;
    };
    try {
      const started = performance.now();
      // Side by side: the stored arrangement read first held the other reads back by a round trip.
      const stored = read();
      const walletsRead = listWalletsWithBox();
      // The token accounts come a window at a time; their nodes are made as each window comes
      // (once the wallets are known), while the next ones are read.
      const ahead = new TokenNodesAhead();
      const making = aheadOfWallets(ahead, walletsRead, stored.value, isCurrent);
      // The windows after the first wait until the early boxes and wallets are shown (or it is
      // known there are none to show): read beside them, they held those back by a few hundred
      // milliseconds at thousands of wallets, on the back end's connection and the window's thread.
      let earlyDone = () => {};
      const early = new Promise<void>((done) => (earlyDone = done));
      const boxesRead = listBoxes();
      // Without a stored arrangement, the part of the first arrangement the view opens on is
      // drawn from the accounts' counts and the few accounts in view, before the listing's first
      // window is asked for: read beside them, its windows held that view back on the back end's
      // one connection until every account was read.
      const counted = stored.value.then(async (value) => {
        if (value !== null) return;
        const [boxes, wallets, counts] = await Promise.all([boxesRead, walletsRead, countAccountsOfEveryWallet()]);
        // Not in the task that read the wallets' long answer.
        await nextMessage();
        const shown = await showFirst(boxes, wallets, (id) => counts.get(id) ?? 0, async (rows) => {
          // A view over more wallets than this waits for the listing instead of a read a wallet.
          if (rows.length > EARLY_READS) return null;
          const read = rows.map(async ({ walletId, offset, limit }) => [walletId, await getAccounts(walletId, "all", { offset, limit })] as const);
          return new Map(await Promise.all(read));
        });
        // The listing's answers, a task each, came beside the first frame of the view, the
        // slowest the page draws, and made it longer than the window's frames may be.
        if (shown) await new Promise<void>((painted) => afterNextPaintOrTimeout(painted));
      });
      const accountsRead = getAccountsOfEveryWallet(making.take, { first: counted, rest: early, between: nextFrame });
      let accountsCame = false;
      void accountsRead.then(() => (accountsCame = true), () => {});
      // Over a stored arrangement, the places of the boxes and wallets do not depend on the
      // accounts: they are shown as soon as they are read, at the view the whole graph will open
      // with (fitted over every stored place). However this ends, the accounts' reads go on.
      void Promise.all([stored.value, boxesRead, walletsRead]).then(async ([value, boxes, wallets]) => {
        // Not in the task that read the stored arrangement's long text.
        await nextMessage();
        const arrangement = isCurrent() && !accountsCame ? readSnapshot(value) : null;
        if (arrangement === null) return;
        // In one task (40-50 ms at 5,000 wallets): made a slice at a time, it came after the accounts.
        const graph = mergeSnapshot(arrangement, boxes, wallets, new Map(), []);
        const view = viewFor(graph.nodes, arrangement.viewport, (pane) => fittingStoredPlaces(arrangement.places, pane));
        showEarly(graph, view, arrangement.viewport);
      }, () => {}).finally(earlyDone);
      const [storedValue, boxes, wallets, byWallet] = await Promise.all([stored.value, boxesRead, walletsRead, accountsRead]);
      await making.made;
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
      if (making.held()) {
        // Nothing stored, and the first view was not drawn from the counts: it is drawn now, and the
        // whole graph is made once its frame is drawn. Not in the task that read the last answer:
        // together they held the window past a frame.
        if (earlyView === null) {
          await nextMessage();
          if (!isCurrent()) return;
          const slices = (rows: RowsOfWallet[]) =>
            new Map(rows.map(({ walletId, offset, limit }) => [walletId, accountsByWallet.get(walletId)!.slice(offset, offset + limit)]));
          if (await showFirst(boxes, wallets, (id) => accountsByWallet.get(id)!.length, slices)) {
            await new Promise<void>((painted) => afterNextPaintOrTimeout(painted));
            if (!isCurrent()) return;
          }
        }
        await making.release();
      }
      const graph = await arrangeGraph({ boxes, wallets, accountsByWallet, mints }, arrangement, isCurrent, ahead);
      if (graph === null) return;
      // The boxes and wallets shown early keep the sizes the library measured: made anew, they
      // would be hidden for a frame until measured again.
      setNodes((current) => (earlyView === null ? graph.nodes : withMeasuresOf(graph.nodes, current)));
      setEdges(withDefaultEdgeType(graph.edges));
      const view = viewFor(graph.nodes, arrangement?.viewport);
      if (earlyView === null || !sameView(view, earlyView)) openAt(view, arrangement?.viewport);
      setWide(false);
      setEarly(false);
      beforeEarly.current = null;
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
      const before = beforeEarly.current;
      if (isCurrent() && before !== null) {
        // The early graph is no graph of the records: what was shown before it comes back.
        setNodes(before.nodes);
        setEdges(before.edges);
        setEarly(false);
        beforeEarly.current = null;
      }
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [loads, forget, viewFor, openAt, paneSize, read, rememberLoad]);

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

  return { nodes, edges, loading, early, wide, onNodesChange, onEdgesChange };
}
