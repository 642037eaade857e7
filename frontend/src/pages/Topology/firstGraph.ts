// The first arrangement of a graph whose token accounts' nodes were all made ahead (graph.ts,
// `TokenNodesAhead`), made in one walk over the records: the graph and the places that
// `layoutGraph(mergeAllTokenAccounts(buildInitialGraph(...), ...))` gives, without the maps of
// ids those general steps look every node up in. At tens of thousands of accounts those
// lookups and copies were most of the time between the last read and the graph on screen.
// Before those nodes are made, and before the accounts are read, the same places found from the
// accounts' counts give the part of that graph a view shows (`firstPlaces`, `viewedPart`,
// `firstView`): a first visit draws it once the few accounts in view are read.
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
// its parent (-1 for none), a wallet with `countOf(id)` accounts; null when a box or wallet id comes
// twice.
function recordForest(boxes: Box[], wallets: WalletWithBox[], countOf: (walletId: string) => number) {
  if (new Set(wallets.map((w) => w.id)).size !== wallets.length) return null;
  const boxAt = new Map(boxes.map((b, i) => [b.id, i]));
  if (boxAt.size !== boxes.length) return null;
  let count = boxes.length + wallets.length;
  const counts = Int32Array.from(wallets, (w) => countOf(w.id));
  for (const n of counts) count += n;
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
  wallets.forEach((_, i) => {
    for (let k = counts[i]!; k > 0; k--) adopt(boxes.length + i, next++);
  });
  return { forest, parentOf, counts };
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
  const trees = recordForest(boxes, wallets, (id) => accountsByWallet.get(id)?.length ?? 0);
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
 * Where the first arrangement of the records places each node, found before any node is made and
 * before the accounts are read: each node by its index (boxes, wallets, then each wallet's
 * `countOf(id)` accounts in the wallets' order). These are `firstGraphSteps`' places, unless an
 * account is listed twice (its node hangs from the first wallet only); null when a box or wallet
 * id comes twice.
 */
export function firstPlaces(boxes: Box[], wallets: WalletWithBox[], countOf: (walletId: string) => number) {
  const trees = recordForest(boxes, wallets, countOf);
  if (trees === null) return null;
  const { xs, ys } = runToEnd(placeForest(trees.forest));
  return { boxes, wallets, counts: trees.counts, xs, ys, parentOf: trees.parentOf };
}

export type FirstPlaces = NonNullable<ReturnType<typeof firstPlaces>>;

/** Rows `offset` to `offset + limit` of a wallet's accounts, as `get_accounts` reads them. */
export interface RowsOfWallet {
  walletId: string;
  offset: number;
  limit: number;
}

/**
 * What a pane of `pane` size shows of the first arrangement (`places`) at `viewport`: the nodes in
 * its window and their parents (`drawn`, by index), and the rows of each drawn wallet's accounts
 * among them (`rows`, a wallet's drawn accounts are neighbours in its row), which are all of the
 * accounts `firstView` needs.
 */
export function viewedPart(places: FirstPlaces, viewport: Viewport, pane: Size) {
  const { boxes, wallets, counts, xs, ys, parentOf } = places;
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
  // Each with its wallet's index and the index of its first row's node.
  const rows: (RowsOfWallet & { wallet: number; at: number })[] = [];
  let at = boxes.length + wallets.length;
  for (let w = 0; w < wallets.length; w++) {
    const accounts = counts[w]!;
    // A drawn account's wallet is drawn: the accounts of the others are passed over whole.
    if (drawn[boxes.length + w]) {
      let first = -1;
      let last = -1;
      for (let k = 0; k < accounts; k++) {
        if (!drawn[at + k]) continue;
        if (first < 0) first = k;
        last = k;
      }
      if (first >= 0) rows.push({ walletId: wallets[w]!.id, offset: first, limit: last - first + 1, wallet: w, at: at + first });
    }
    at += accounts;
  }
  return { drawn, laidOut, rows };
}

export type ViewedPart = ReturnType<typeof viewedPart>;

/**
 * The part of the first arrangement (`places`) that `part` shows: its nodes and the edges among
 * them, as `visibleGraph` finds them in the whole graph, given the rows of accounts `part` names
 * (`rowsOf`, by wallet id). Only those nodes are made: drawn ahead of the others, they are the
 * page's first view of a graph of thousands of accounts. Null when an account it would draw is
 * listed twice (the places are then not the graph's), or a wallet's rows are not the ones asked
 * for (its accounts changed since they were counted).
 */
export function firstView(
  places: FirstPlaces,
  { drawn, laidOut, rows }: ViewedPart,
  rowsOf: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
): Graph | null {
  const { boxes, wallets, xs, ys, parentOf } = places;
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
  const ids = new Set<string>();
  for (const { walletId, limit, wallet: w, at: start } of rows) {
    const wallet = wallets[w]!;
    const accounts = rowsOf.get(walletId);
    if (accounts === undefined || accounts.length !== limit) return null;
    for (let k = 0; k < limit; k++) {
      const at = start + k;
      if (!drawn[at]) continue;
      const account = accounts[k]!;
      const node = tokenNode(account, wallet.id, wallet, mintOf, xs[at]!, ys[at]!);
      if (ids.has(node.id)) return null;
      ids.add(node.id);
      nodes.push(node);
      edges.push(edge(tokenEdgeId(wallet.id, account.address), walletNodeId(wallet.id), node.id));
    }
  }
  for (const node of nodes) node.style = {};
  return { nodes, edges };
}
