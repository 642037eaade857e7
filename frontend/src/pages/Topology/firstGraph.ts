// The first arrangement of a graph whose token accounts' nodes were all made ahead (graph.ts,
// `TokenNodesAhead`), made in one walk over the records: the graph and the places that
// `layoutGraph(mergeAllTokenAccounts(buildInitialGraph(...), ...))` gives, without the maps of
// ids those general steps look every node up in. At tens of thousands of accounts those
// lookups and copies were most of the time between the last read and the graph on screen.
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { buildInitialGraph, byAddress, type Graph, type TokenNodesAhead } from "./graph";
import { placeForest, type Forest } from "./layout";

// Accounts placed between two steps.
const ACCOUNTS_PER_STEP = 1000;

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
  if (ahead.listedTwice || new Set(wallets.map((w) => w.id)).size !== wallets.length) return null;
  const boxAt = new Map(boxes.map((b, i) => [b.id, i]));
  if (boxAt.size !== boxes.length) return null;
  // Boxes, then wallets, then each wallet's accounts in the wallets' order: the nodes' order of
  // the general steps, and so the order of their trees.
  const { nodes, edges } = buildInitialGraph(boxes, wallets);
  let count = nodes.length;
  for (const w of wallets) count += accountsByWallet.get(w.id)?.length ?? 0;
  const forest: Forest = { children: new Array(count), hasParent: new Uint8Array(count) };
  const { children, hasParent } = forest;
  const adopt = (parent: number, child: number) => {
    hasParent[child] = 1;
    const list = children[parent];
    if (list) list.push(child);
    else children[parent] = [child];
  };
  // A wallet hangs from its box when the box is there.
  wallets.forEach((w, i) => {
    const box = w.box_id ? boxAt.get(w.box_id) : undefined;
    if (box !== undefined) adopt(box, boxes.length + i);
  });
  const mintOf = byAddress(mints);
  let placed = 0;
  for (const [i, w] of wallets.entries()) {
    for (const account of accountsByWallet.get(w.id) ?? []) {
      const made = ahead.get(account, w.id, w);
      if (made === undefined) return null;
      const mint = mintOf.get(account.mint.trim());
      if (mint) made.node.data.mint = mint;
      adopt(boxes.length + i, nodes.length);
      nodes.push(made.node);
      edges.push(made.edge);
      if (++placed % ACCOUNTS_PER_STEP === 0) yield;
    }
  }
  yield;

  const { xs, ys } = yield* placeForest(forest);
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    node.position = { x: xs[i]!, y: ys[i]! };
    node.style = {};
    if ((i + 1) % ACCOUNTS_PER_STEP === 0) yield;
  }
  return { nodes, edges };
}
