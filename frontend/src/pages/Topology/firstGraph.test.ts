import type { Viewport } from "@xyflow/react";
import { describe, expect, it } from "vitest";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { runToEnd } from "../../shell/inSlices";
import { arrangeGraph } from "./arrangement";
import { firstGraphSteps, firstPlaces, firstView, viewedPart, type FirstPlaces } from "./firstGraph";
import { buildInitialGraph, mergeAllTokenAccounts, TokenNodesAhead } from "./graph";
import { layoutGraph } from "./layout";
import { FIRST_FRAME_MARGIN, visibleGraph, type Size } from "./visibleGraph";

const box = (id: string): Box => ({ id, title: `Box ${id}`, description: "" });
const wallet = (id: string, boxId: string): WalletWithBox => ({
  id,
  box_id: boxId,
  box_title: `Box ${boxId}`,
  title: `Wallet ${id}`,
  public_key: `pk-${id}`,
  key_scheme: "solana_ed25519",
});
const account = (address: string, mint: string): TokenAccount => ({
  owner: "owner",
  address,
  mint,
  token_symbol: "TOK",
  raw_balance: 100,
  decimals: 2,
  is_frozen: false,
  program: "classic",
});
const mints: MintWithSupply[] = [{ id: "id-m1", symbol: "TOK", address: "m1", decimals: 2, supply: 1000 }];

interface Listing {
  wallets: WalletWithBox[];
  byWallet: Map<string, TokenAccount[]>;
}
type Change = (listing: Listing) => void;

// Two boxes and a box that is gone, a wallet without a box, wallets without accounts and a box
// without wallets. `before` changes the records before their accounts' nodes are made ahead,
// `after` once they were.
function records({ before, after }: { before?: Change; after?: Change } = {}) {
  const boxes = [box("b1"), box("b2"), box("empty")];
  const wallets = [...Array(14)].map((_, i) => wallet(`w${i}`, i % 3 === 0 ? "b2" : i % 5 === 0 ? "gone" : i === 7 ? "" : "b1"));
  const byWallet = new Map(wallets.map((w, i) => [w.id, [...Array(i % 4)].map((_, j) => account(`${w.id}-a${j}`, `m${j}`))]));
  const listing = { wallets, byWallet };
  before?.(listing);
  const ahead = new TokenNodesAhead();
  const walletOf = new Map(wallets.map((w) => [w.id, w]));
  // Made wallet by wallet, in another order than the wallets' (the listing's windows come so).
  for (const [walletId, rows] of [...byWallet].reverse()) ahead.make(walletId, walletOf.get(walletId), rows);
  after?.(listing);
  const general = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, byWallet, mints));
  return { boxes, wallets, byWallet, ahead, general };
}

describe("the first arrangement of nodes made ahead", () => {
  it("is the one the general steps make", () => {
    const { boxes, wallets, byWallet, ahead, general } = records();
    expect(runToEnd(firstGraphSteps(boxes, wallets, byWallet, mints, ahead))).toEqual(general);
  });

  it.each<[string, { before?: Change; after?: Change }]>([
    ["an account listed by two wallets", { before: ({ byWallet }) => void byWallet.get("w9")!.unshift(account("w2-a1", "m1")) }],
    ["a wallet listed twice", { before: ({ wallets }) => void wallets.push(wallet("w5", "b2")) }],
    ["an account not made ahead", { after: ({ byWallet }) => void byWallet.get("w2")!.push(account("late", "m1")) }],
  ])("is left to the general steps for %s, and the page's graph is theirs", async (_name, changes) => {
    const { boxes, wallets, byWallet, ahead, general } = records(changes);
    expect(runToEnd(firstGraphSteps(boxes, wallets, byWallet, mints, ahead))).toBeNull();
    const page = await arrangeGraph({ boxes, wallets, accountsByWallet: byWallet, mints }, null, () => true, ahead);
    expect(page).toEqual(general);
  });
});

const countsOf = (byWallet: Map<string, TokenAccount[]>) => (id: string) => byWallet.get(id)?.length ?? 0;

// The first view of `places` with the rows it names read from the listing.
function viewOf(places: FirstPlaces, byWallet: Map<string, TokenAccount[]>, viewport: Viewport, pane: Size) {
  const part = viewedPart(places, viewport, pane);
  const rowsOf = new Map(part.rows.map(({ walletId, offset, limit }) => [walletId, byWallet.get(walletId)!.slice(offset, offset + limit)]));
  return { part, view: firstView(places, part, rowsOf, mints) };
}

describe("the first view, drawn before the nodes are made", () => {
  // Windows over the general arrangement: one over part of its accounts and wallets (their
  // boxes above the window), one over the middle of its boxes and wallets, one past its end, and
  // a pane not laid out yet (everything).
  it.each([
    ["part of the accounts", { x: -700, y: -150, zoom: 1 }, { width: 600, height: 120 }],
    ["boxes and wallets", { x: -900, y: 10, zoom: 0.5 }, { width: 800, height: 60 }],
    ["nothing", { x: 5000, y: 5000, zoom: 1 }, { width: 300, height: 300 }],
    ["a pane not laid out", { x: 0, y: 0, zoom: 1 }, { width: 0, height: 0 }],
  ])("is the part of the first arrangement the view shows: %s", (_name, viewport, pane) => {
    const { boxes, wallets, byWallet, general } = records();
    const places = firstPlaces(boxes, wallets, countsOf(byWallet));
    expect(places).not.toBeNull();
    const seen = visibleGraph(general.nodes, general.edges, viewport, pane, FIRST_FRAME_MARGIN);
    const { part, view } = viewOf(places!, byWallet, viewport, pane);
    expect(view).toEqual(seen);
    // Only the accounts it draws are asked for.
    expect(part.rows.reduce((n, { limit }) => n + limit, 0)).toBe(seen.nodes.filter((n) => n.type === "tokenAccount").length);
  });

  it("is not drawn over rows that changed since they were counted", () => {
    const { boxes, wallets, byWallet } = records();
    const places = firstPlaces(boxes, wallets, countsOf(byWallet))!;
    const part = viewedPart(places, { x: 0, y: 0, zoom: 1 }, { width: 0, height: 0 });
    const [shortened] = part.rows;
    const rowsOf = new Map(part.rows.map(({ walletId }) => [walletId, byWallet.get(walletId)!]));
    rowsOf.set(shortened!.walletId, byWallet.get(shortened!.walletId)!.slice(1));
    expect(firstView(places, part, rowsOf, mints)).toBeNull();
    rowsOf.delete(shortened!.walletId);
    expect(firstView(places, part, rowsOf, mints)).toBeNull();
  });

  it("is not drawn over an account listed by two wallets, whose node the graph hangs from one", () => {
    const { boxes, wallets, byWallet } = records({ before: ({ byWallet }) => void byWallet.get("w9")!.unshift(account("w2-a1", "m1")) });
    const places = firstPlaces(boxes, wallets, countsOf(byWallet));
    expect(viewOf(places!, byWallet, { x: 0, y: 0, zoom: 1 }, { width: 0, height: 0 }).view).toBeNull();
  });

  it("is not drawn for a wallet listed twice", () => {
    const { boxes, wallets, byWallet } = records({ before: ({ wallets }) => void wallets.push(wallet("w5", "b2")) });
    expect(firstPlaces(boxes, wallets, countsOf(byWallet))).toBeNull();
  });
});
