// The first arrangement of a graph whose token accounts' nodes were all made ahead (graph.ts,
// `TokenNodesAhead`), made in one walk over the records: the graph and the places that
// `layoutGraph(mergeAllTokenAccounts(buildInitialGraph(...), ...))` gives, without the maps of
// ids those general steps look every node up in. At tens of thousands of accounts those
// lookups and copies were most of the time between the last read and the graph on screen.
// Before those nodes are made, the same places give the part of that graph a view shows
// (`firstPlaces`, `firstView`): a first visit draws it as soon as the records are read.
import type { Viewport } from "@xyflow/react";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { runToEnd } from "../../shell/inSlices";
import {
  boxEdgeId,
  boxNode,
  boxNodeId,
  buildInitialGraph,
  byAddress,
  edge,
  tokenEdgeId,
  tokenNode,
  walletNode,
  walletNodeId,
  type Graph,
  type TokenNodesAhead,
  type TopologyEdge,
  type TopologyNode,
} from "./graph";
import { placeForest, type Forest } from "./layout";
import { FIRST_FRAME_MARGIN, viewedCorners, type Size } from "./visibleGraph";

// Accounts placed between two steps.
const ACCOUNTS_PER_STEP = 1000;

// The records' trees, by index: boxes, then wallets, then each wallet's accounts in the wallets'
// order (the nodes' order of the general steps, and so the order of their trees), each node with
// its parent (-1 for none); null when a box or wallet id comes twice.
function recordForest(boxes: Box[], wallets: WalletWithBox[], accountsByWallet: Map<string, TokenAccount[]>) {
  if (new Set(wallets.map((w) => w.id)).size !== wallets.length) return null;
  const boxAt = new Map(boxes.map((b, i) => [b.id, i]));
  if (boxAt.size !== boxes.length) return null;
  let count = boxes.length + wallets.length;
  for (const w of wallets) count += accountsByWallet.get(w.id)?.length ?? 0;
  const forest: Forest = { children: new Array(count), hasParent: new Uint8Array(count) };
  const { children, hasParent } = forest;
  const parentOf = new Int32Array(count).fill(-1);
  const adopt = (parent: number, child: number) => {
    hasParent[child] = 1;
    parentOf[child] = parent;
    const list = children[parent];
    if (list) list.push(child);
    else children[parent] = [child];
  };
  // A wallet hangs from its box when the box is there.
  wallets.forEach((w, i) => {
    const box = w.box_id ? boxAt.get(w.box_id) : undefined;
    if (box !== undefined) adopt(box, boxes.length + i);
  });
  let next = boxes.length + wallets.length;
  wallets.forEach((w, i) => {
    for (let k = accountsByWallet.get(w.id)?.length ?? 0; k > 0; k--) adopt(boxes.length + i, next++);
  });
  return { forest, parentOf };
}

/**
 * The first arrangement of the records, as the general steps make it; null when it cannot be
 * made this way: an account without a node made ahead for it as its wallet lists it, an account
 * listed twice (its node hangs from the first wallet, which the general steps sort out), or a box
 * or wallet id that comes twice.
 */
export function* firstGraphSteps(
  boxes: Box[],
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  ahead: TokenNodesAhead,
): Generator<void, Graph | null> {
  if (ahead.listedTwice) return null;
  const trees = recordForest(boxes, wallets, accountsByWallet);
  if (trees === null) return null;
  const { nodes, edges } = buildInitialGraph(boxes, wallets);
  const mintOf = byAddress(mints);
  let placed = 0;
  for (const w of wallets) {
    for (const account of accountsByWallet.get(w.id) ?? []) {
      const made = ahead.get(account, w.id, w);
      if (made === undefined) return null;
      const mint = mintOf.get(account.mint.trim());
      if (mint) made.node.data.mint = mint;
      nodes.push(made.node);
      edges.push(made.edge);
      if (++placed % ACCOUNTS_PER_STEP === 0) yield;
    }
  }
  yield;

  const { xs, ys } = yield* placeForest(trees.forest);
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    node.position = { x: xs[i]!, y: ys[i]! };
    node.style = {};
    if ((i + 1) % ACCOUNTS_PER_STEP === 0) yield;
  }
  return { nodes, edges };
}

/**
 * Where the first arrangement of the records places each node, found before any node is made:
 * each node by its index (boxes, wallets, then each wallet's accounts in the wallets' order).
 * These are `firstGraphSteps`' places, unless an account is listed twice (its node hangs from the
 * first wallet only); null when a box or wallet id comes twice.
 */
export function firstPlaces(boxes: Box[], wallets: WalletWithBox[], accountsByWallet: Map<string, TokenAccount[]>) {
  const trees = recordForest(boxes, wallets, accountsByWallet);
  if (trees === null) return null;
  const { xs, ys } = runToEnd(placeForest(trees.forest));
  return { boxes, wallets, accountsByWallet, xs, ys, parentOf: trees.parentOf };
}

export type FirstPlaces = NonNullable<ReturnType<typeof firstPlaces>>;

/**
 * The part of the first arrangement (`places`) a pane of `pane` size shows at `viewport`: the
 * nodes in its window, their parents and the edges among them, as `visibleGraph` finds them in
 * the whole graph. Only those nodes are made: drawn ahead of the others, they are the page's
 * first view of a graph of thousands of accounts. Null when an account it would draw is listed
 * twice (the places are then not the graph's).
 */
export function firstView(places: FirstPlaces, mints: MintWithSupply[], viewport: Viewport, pane: Size): Graph | null {
  const { boxes, wallets, accountsByWallet, xs, ys, parentOf } = places;
  const count = xs.length;
  const drawn = new Uint8Array(count);
  const laidOut = pane.width > 0 && pane.height > 0;
  const { minX, maxX, minY, maxY } = laidOut
    ? viewedCorners(viewport, pane, FIRST_FRAME_MARGIN)
    : { minX: -Infinity, maxX: Infinity, minY: -Infinity, maxY: Infinity };
  for (let i = 0; i < count; i++) {
    const x = xs[i]!;
    const y = ys[i]!;
    if (x < minX || x > maxX || y < minY || y > maxY) continue;
    drawn[i] = 1;
    const parent = parentOf[i]!;
    if (parent >= 0) drawn[parent] = 1;
  }
  const mintOf = byAddress(mints);
  const nodes: TopologyNode[] = [];
  const edges: TopologyEdge[] = [];
  for (const [b, box] of boxes.entries()) if (drawn[b]) nodes.push(boxNode(box, xs[b]!, ys[b]!));
  for (const [w, wallet] of wallets.entries()) {
    const i = boxes.length + w;
    if (!drawn[i]) continue;
    nodes.push(walletNode(wallet, xs[i]!, ys[i]!));
    // Drawn whole, the graph keeps the edges from boxes that are gone, as the general steps do.
    const box = parentOf[i]!;
    if (laidOut ? box >= 0 && drawn[box] : wallet.box_id) {
      edges.push(edge(boxEdgeId(wallet.box_id, wallet.id), boxNodeId(wallet.box_id), walletNodeId(wallet.id)));
    }
  }
  let at = boxes.length + wallets.length;
  const ids = new Set<string>();
  for (let w = 0; w < wallets.length; w++) {
    const wallet = wallets[w]!;
    const accounts = accountsByWallet.get(wallet.id) ?? [];
    // A drawn account's wallet is drawn: the accounts of the others are passed over whole.
    if (drawn[boxes.length + w]) {
      for (let k = 0; k < accounts.length; k++) {
        if (!drawn[at + k]) continue;
        const account = accounts[k]!;
        const node = tokenNode(account, wallet.id, wallet, mintOf, xs[at + k]!, ys[at + k]!);
        if (ids.has(node.id)) return null;
        ids.add(node.id);
        nodes.push(node);
        edges.push(edge(tokenEdgeId(wallet.id, account.address), walletNodeId(wallet.id), node.id));
      }
    }
    at += accounts.length;
  }
  for (const node of nodes) node.style = {};
  return { nodes, edges };
}
