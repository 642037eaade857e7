import { describe, expect, it } from "vitest";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import {
  accountLabel,
  buildInitialGraph,
  isSnapshotOf,
  isWholeSnapshot,
  mergeAllTokenAccounts,
  mergeAllTokenAccountsInSlices,
  mergeSnapshot,
  mergeSnapshotInSlices,
  readSnapshot,
  refreshBalances,
  toSnapshot,
  TokenNodesAhead,
  withMeasuresOf,
  withMints,
  type Graph,
  type StoredPlace,
  type TopologyNode,
  type TopologySnapshot,
} from "./graph";
import { layoutGraph, layoutGraphInSlices } from "./layout";

// One wallet's accounts merged the way the page merges every wallet's.
const mergeTokenAccounts = (graph: Graph, walletId: string, accounts: TokenAccount[], mints: MintWithSupply[]) =>
  mergeAllTokenAccounts(graph, [{ id: walletId } as WalletWithBox], new Map([[walletId, accounts]]), mints);

const box = (id: string, title = `Box ${id}`): Box => ({ id, title, description: "" });
const wallet = (id: string, boxId: string, title = `Wallet ${id}`): WalletWithBox => ({
  id,
  box_id: boxId,
  box_title: `Box ${boxId}`,
  title,
  public_key: `pk-${id}`,
  key_scheme: "solana_ed25519",
});
const account = (address: string, mint = `mint-${address}`, raw = 100): TokenAccount => ({
  owner: "owner",
  address,
  mint,
  token_symbol: "TOK",
  raw_balance: raw,
  decimals: 2,
  is_frozen: false,
  program: "classic",
});
const mint = (address: string, symbol = "TOK", supply: number | null = 1000): MintWithSupply => ({
  id: `id-${address}`,
  symbol,
  address,
  decimals: 2,
  supply,
});

const positionOf = (g: { nodes: TopologyNode[] }, id: string) => g.nodes.find((n) => n.id === id)?.position;
const ids = (g: { nodes: TopologyNode[] }) => g.nodes.map((n) => n.id);

// The graph of a first visit: one box with one wallet and one account, moved by the user.
function storedGraph(): Graph {
  let g = buildInitialGraph([box("b1")], [wallet("w1", "b1")]);
  g = mergeTokenAccounts(g, "w1", [account("a1")], []);
  const moved: Record<string, { x: number; y: number }> = {
    "box:b1": { x: 500, y: 300 },
    "wallet:w1": { x: 700, y: 400 },
    "ta:a1": { x: 900, y: 10 },
  };
  return { nodes: g.nodes.map((n) => ({ ...n, position: moved[n.id]! }) as TopologyNode), edges: g.edges };
}

// What that visit stores.
const storedPlaces = (): TopologySnapshot => toSnapshot(storedGraph().nodes, null);

describe("the first arrangement", () => {
  it("ranks boxes above their wallets above their accounts, with ids, classes and edges", () => {
    const accounts = new Map([["w1", [account("a1"), account("a2")]]]);
    let g: Graph = buildInitialGraph([box("b1")], [wallet("w1", "b1"), wallet("w2", "")]);
    g = layoutGraph(mergeAllTokenAccounts(g, [wallet("w1", "b1"), wallet("w2", "")], accounts, [mint("mint-a1")]));

    expect(ids(g)).toEqual(["box:b1", "wallet:w1", "wallet:w2", "ta:a1", "ta:a2"]);
    expect(g.nodes.map((n) => n.className)).toEqual(["node-box", "node-wallet", "node-wallet", "node-token", "node-token"]);
    // A wallet without a box has no edge to one.
    expect(g.edges.map((e) => [e.id, e.source, e.target, e.type])).toEqual([
      ["edge:box:b1->wallet:w1", "box:b1", "wallet:w1", "default"],
      ["edge:wallet:w1->ta:a1", "wallet:w1", "ta:a1", "default"],
      ["edge:wallet:w1->ta:a2", "wallet:w1", "ta:a2", "default"],
    ]);
    const y = (id: string) => positionOf(g, id)!.y;
    expect(y("box:b1")).toBeLessThan(y("wallet:w1"));
    expect(y("wallet:w1")).toBeLessThan(y("ta:a1"));
    expect(y("ta:a1")).toBe(y("ta:a2"));
    // Positions are top-left corners: two nodes of one rank stand a node width plus the gap apart.
    expect(Math.abs(positionOf(g, "ta:a2")!.x - positionOf(g, "ta:a1")!.x)).toBe(180 + 50);
    expect(g.nodes.every((n) => n.style !== undefined)).toBe(true);

    const token = g.nodes.find((n) => n.id === "ta:a1")!;
    expect(token.data).toEqual({
      kind: "tokenAccount",
      account: account("a1"),
      mint: mint("mint-a1"),
      walletId: "w1",
      walletTitle: "Wallet w1",
      boxId: "b1",
    });
    expect(g.nodes.find((n) => n.id === "ta:a2")!.data).not.toHaveProperty("mint");
  });

  it("stands each node over the middle of its children and keeps trees and ranks apart", () => {
    const wallets = [wallet("w1", "b1"), wallet("w2", "b1"), wallet("w3", "b2"), wallet("w4", "")];
    const accounts = new Map([
      ["w1", [account("a1"), account("a2"), account("a3")]],
      ["w3", [account("a4")]],
      ["w4", [account("a5"), account("a6")]],
    ]);
    const g = layoutGraph(mergeAllTokenAccounts(buildInitialGraph([box("b1"), box("b2")], wallets), wallets, accounts, []));
    const x = (id: string) => positionOf(g, id)!.x;
    const y = (id: string) => positionOf(g, id)!.y;
    expect(x("wallet:w1")).toBe((x("ta:a1") + x("ta:a3")) / 2);
    expect(x("box:b1")).toBe((x("wallet:w1") + x("wallet:w2")) / 2);
    expect(x("wallet:w3")).toBe(x("ta:a4"));
    // A wallet without a box heads a tree of its own, beside the boxes'.
    expect(y("wallet:w4")).toBe(y("box:b1"));
    expect(y("ta:a5")).toBe(y("wallet:w1"));
    for (const rank of new Set(g.nodes.map((n) => n.position.y))) {
      const xs = g.nodes.filter((n) => n.position.y === rank).map((n) => n.position.x).sort((a, b) => a - b);
      xs.slice(1).forEach((v, i) => expect(v - xs[i]!).toBeGreaterThanOrEqual(180 + 50));
    }
  });

  it("places a graph with a cycle or a node reached twice without losing a node", () => {
    const g = layoutGraph({
      nodes: buildInitialGraph([box("b1")], [wallet("w1", "b1"), wallet("w2", "b1")]).nodes,
      edges: [
        { id: "1", source: "box:b1", target: "wallet:w1" },
        { id: "2", source: "wallet:w1", target: "box:b1" },
        { id: "3", source: "wallet:w2", target: "wallet:w1" },
        { id: "4", source: "wallet:w2", target: "gone" },
      ],
    });
    expect(g.nodes.map((n) => Number.isFinite(n.position.x) && Number.isFinite(n.position.y))).toEqual([true, true, true]);
  });

  it("of an empty database is an empty graph", () => {
    expect(layoutGraph(buildInitialGraph([], []))).toEqual({ nodes: [], edges: [] });
  });

  it("made a slice at a time is the one made at once, and gives the thread back between slices", async () => {
    const boxes = [box("b1"), box("b2")];
    const wallets = [...Array(300)].map((_, i) => wallet(`w${i}`, i % 3 === 0 ? "b2" : i % 7 === 0 ? "gone" : "b1"));
    const accounts = new Map(wallets.map((w, i) => [w.id, [...Array(i % 4)].map((_, j) => account(`${w.id}-a${j}`, `m${j}`))]));
    const mints = [mint("m1"), mint("m2")];
    const atOnce = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, accounts, mints));
    let clock = 0;
    let pauses = 0;
    // Every look at the clock finds a millisecond more: a budget of 2 ms runs out every other step.
    const timing = { budgetMs: 2, now: () => ++clock, pause: async () => void pauses++ };
    const merged = await mergeAllTokenAccountsInSlices(buildInitialGraph(boxes, wallets), wallets, accounts, mints, timing);
    const pausesOfMerge = pauses;
    expect(await layoutGraphInSlices(merged, timing)).toEqual(atOnce);
    expect(pausesOfMerge).toBeGreaterThan(100);
    expect(pauses).toBeGreaterThan(pausesOfMerge + 2);
  });
});

describe("mergeAllTokenAccounts for one wallet", () => {
  it("puts new accounts in a column below the wallet by their index and leaves existing ones be", () => {
    const stored = storedGraph();
    const g = mergeTokenAccounts(stored, "w1", [account("a1"), account("a2"), account("a3")], []);
    expect(positionOf(g, "ta:a1")).toEqual({ x: 900, y: 10 });
    expect(positionOf(g, "ta:a2")).toEqual({ x: 700, y: 400 + 80 + 80 });
    expect(positionOf(g, "ta:a3")).toEqual({ x: 700, y: 400 + 80 + 160 });
    expect(g.edges.filter((e) => e.target === "ta:a1")).toHaveLength(1);
    expect(stored.nodes).toHaveLength(3);
  });

  it("places the accounts of a wallet without a node from the origin, without its title", () => {
    const g = mergeTokenAccounts({ nodes: [], edges: [] }, "gone", [account("a1")], []);
    expect(positionOf(g, "ta:a1")).toEqual({ x: 0, y: 80 });
    expect(g.nodes[0]!.data).toMatchObject({ walletId: "gone", boxId: "" });
    expect(g.nodes[0]!.data).not.toHaveProperty("walletTitle");
  });
});

describe("mergeSnapshot", () => {
  it("keeps stored places with the records just read, and drops what is gone", () => {
    const stored = storedPlaces();
    const renamed = [box("b1", "Renamed")];
    const g = mergeSnapshot(stored, renamed, [wallet("w1", "b1", "Wallet now")], new Map(), []);
    expect(ids(g)).toEqual(["box:b1", "wallet:w1"]);
    expect(positionOf(g, "box:b1")).toEqual({ x: 500, y: 300 });
    expect(g.nodes[0]).toMatchObject({ type: "box", className: "node-box", data: { kind: "box", label: "Renamed", box: renamed[0] } });
    expect(g.nodes[1]).toMatchObject({ type: "wallet", className: "node-wallet", data: { kind: "wallet", label: "Wallet now" } });
    expect(g.edges.map((e) => [e.id, e.source, e.target, e.type])).toEqual([["edge:box:b1->wallet:w1", "box:b1", "wallet:w1", "default"]]);

    const withoutWallet = mergeSnapshot(stored, [box("b1")], [], new Map([["w1", [account("a1")]]]), []);
    expect(ids(withoutWallet)).toEqual(["box:b1"]);
    expect(withoutWallet.edges).toEqual([]);
    expect(stored).toEqual(storedPlaces());
  });

  it("adds new boxes in a column below the lowest box, and at 0, 140, 280 when none is stored", () => {
    const stored = storedPlaces();
    const g = mergeSnapshot(stored, [box("b0"), box("b1"), box("b2")], [wallet("w1", "b1")], new Map(), []);
    expect(positionOf(g, "box:b0")).toEqual({ x: 0, y: 300 + 140 });
    expect(positionOf(g, "box:b2")).toEqual({ x: 0, y: 300 + 280 });

    const fresh = mergeSnapshot({ places: [] }, [box("x"), box("y"), box("z")], [], new Map(), []);
    expect(fresh.nodes.map((n) => n.position.y)).toEqual([0, 140, 280]);
  });

  it("adds new wallets beside their box, one step down for every wallet of that box already there", () => {
    const stored = storedPlaces();
    const wallets = [wallet("w1", "b1"), wallet("n1", "b1"), wallet("n2", "b1"), wallet("n3", "b1"), wallet("lone", "")];
    const g = mergeSnapshot(stored, [box("b1")], wallets, new Map(), []);
    expect(positionOf(g, "wallet:n1")).toEqual({ x: 500 + 240, y: 300 + 90 });
    expect(positionOf(g, "wallet:n2")).toEqual({ x: 500 + 240, y: 300 + 180 });
    expect(positionOf(g, "wallet:n3")).toEqual({ x: 500 + 240, y: 300 + 270 });
    expect(positionOf(g, "wallet:lone")).toEqual({ x: 240, y: 0 });
    expect(g.edges.map((e) => e.id)).toContain("edge:box:b1->wallet:n3");
    expect(g.edges.map((e) => e.target)).not.toContain("wallet:lone");
  });

  it("keeps a stored account's place with today's balance, and adds new accounts below their wallet", () => {
    const g = mergeSnapshot(
      storedPlaces(),
      [box("b1")],
      [wallet("w1", "b1", "Alice"), wallet("w2", "b1")],
      new Map([
        ["w1", [account("a1", "mint-a1", 999), account("a2"), account("a3")]],
        // Listed by two wallets: the node hangs from the first, an edge comes from each.
        ["w2", [account("a1", "mint-a1", 5)]],
      ]),
      [mint("mint-a1")],
    );
    expect(positionOf(g, "ta:a1")).toEqual({ x: 900, y: 10 });
    expect(g.nodes.find((n) => n.id === "ta:a1")!.data).toEqual({
      kind: "tokenAccount",
      account: account("a1", "mint-a1", 999),
      mint: mint("mint-a1"),
      walletId: "w1",
      walletTitle: "Alice",
      boxId: "b1",
    });
    expect(positionOf(g, "ta:a3")).toEqual({ x: 700, y: 400 + 240 });
    expect(g.edges.filter((e) => e.target === "ta:a1").map((e) => e.source)).toEqual(["wallet:w1", "wallet:w2"]);
  });

  it("over what a first visit stored is the graph that visit showed, a slice at a time too", async () => {
    const boxes = [box("b1"), box("b2")];
    const wallets = [...Array(40)].map((_, i) => wallet(`w${i}`, i % 3 === 0 ? "b2" : i % 7 === 0 ? "" : "b1"));
    const accounts = new Map(wallets.map((w, i) => [w.id, [...Array(i % 4)].map((_, j) => account(`${w.id}-a${j}`, `m${j}`))]));
    const mints = [mint("m1"), mint("m2")];
    const first = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, accounts, mints));
    const stored = readSnapshot(JSON.parse(JSON.stringify(toSnapshot(first.nodes, { x: 1, y: 2, zoom: 1 }))))!;
    const shown = (g: Graph) => ({
      nodes: g.nodes.map(({ id, type, className, position, data }) => ({ id, type, className, position, data })),
      edges: [...g.edges].sort((a, b) => a.id.localeCompare(b.id)),
    });
    const later = mergeSnapshot(stored, boxes, wallets, accounts, mints);
    expect(shown(later)).toEqual(shown(first));
    let pauses = 0;
    let clock = 0;
    const sliced = await mergeSnapshotInSlices(stored, boxes, wallets, accounts, mints, { budgetMs: 2, now: () => ++clock, pause: async () => void pauses++ });
    expect(sliced).toEqual(later);
    expect(pauses).toBeGreaterThan(0);
  });
});

describe("token accounts' nodes made ahead", () => {
  // Wallets listing a few accounts each, a box gone and a wallet without one; the listing of
  // every wallet's accounts cut into windows, a wallet's list split between two of them.
  const boxes = [box("b1"), box("b2")];
  const wallets = [...Array(12)].map((_, i) => wallet(`w${i}`, i % 3 === 0 ? "b2" : i % 5 === 0 ? "gone" : i === 7 ? "" : "b1"));
  const mints = [mint("m1"), mint("m2")];
  function listing({ shared = true } = {}) {
    const byWallet = new Map(wallets.map((w, i) => [w.id, [...Array(i % 4)].map((_, j) => account(`${w.id}-a${j}`, `m${j}`))]));
    // One account listed by two wallets hangs from the first in the wallets' order.
    if (shared) {
      byWallet.get("w3")!.push(account("shared", "m1"));
      byWallet.get("w9")!.unshift(account("shared", "m1", 7));
    }
    const rows = wallets.flatMap((w) => byWallet.get(w.id)!.map((row) => ({ walletId: w.id, row })));
    const windows: Map<string, TokenAccount[]>[] = [];
    for (let at = 0; at < rows.length; at += 4) {
      const window = new Map<string, TokenAccount[]>();
      for (const { walletId, row } of rows.slice(at, at + 4)) window.set(walletId, [...(window.get(walletId) ?? []), row]);
      windows.push(window);
    }
    return { byWallet, windows };
  }
  const walletOf = new Map(wallets.map((w) => [w.id, w]));
  const slices = { budgetMs: 2, now: (() => { let clock = 0; return () => ++clock; })(), pause: async () => {} };

  it.each([
    ["every window, in the order they came", (n: number) => [...Array(n).keys()].reverse()],
    ["some windows only, the rest made with the graph", (n: number) => [...Array(n).keys()].filter((i) => i % 2 === 0)],
    ["no window", () => []],
  ])("merge a first visit as the nodes made with the graph: %s", async (_name, made) => {
    const { byWallet, windows } = listing();
    const atOnce = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, byWallet, mints));
    const ahead = new TokenNodesAhead();
    for (const i of made(windows.length)) for (const [walletId, rows] of windows[i]!) ahead.make(walletId, walletOf.get(walletId), rows);
    // A record no longer listed (a window read past a change) is made but never placed.
    ahead.make("w1", walletOf.get("w1"), [account("gone-since")]);
    const merged = await mergeAllTokenAccountsInSlices(buildInitialGraph(boxes, wallets), wallets, byWallet, mints, slices, ahead);
    expect(layoutGraph(merged)).toEqual(atOnce);
  });

  it.each([
    ["an account listed by two wallets", { shared: true }],
    ["each account listed once", { shared: false }],
  ])("lay a stored arrangement out as the nodes made with the graph: %s", async (_name, options) => {
    const { byWallet, windows } = listing(options);
    const first = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, byWallet, mints));
    // Stored before the last account of w2 and w6 came and after one that is gone, one place
    // written twice, a box and a wallet added since.
    const places = toSnapshot(first.nodes.filter((n) => n.id !== "ta:w2-a1" && n.id !== "ta:w6-a1" && n.id !== "box:b2"), { x: 1, y: 2, zoom: 1 }).places;
    const stored = { places: [...places, ["ta:gone", 1, 2], ["ta:w5-a0", 3, 4], ["wallet:w4", 5, 6]] as StoredPlace[], viewport: { x: 1, y: 2, zoom: 1 } };
    const records = [...wallets, wallet("new", "b2")];
    const atOnce = mergeSnapshot(stored, boxes, records, byWallet, mints);
    expect(atOnce.nodes.map((n) => n.id)).toEqual(expect.arrayContaining(["ta:w2-a1", "box:b2", "wallet:new"]));
    const ahead = new TokenNodesAhead();
    for (const window of windows) for (const [walletId, rows] of window) ahead.make(walletId, walletOf.get(walletId), rows);
    expect(await mergeSnapshotInSlices(stored, boxes, records, byWallet, mints, slices, ahead)).toEqual(atOnce);
  });

  it("are not taken for another record of the wallet than the one they were made with", async () => {
    const { byWallet } = listing();
    const ahead = new TokenNodesAhead();
    // Made before the wallets were known, without their titles and boxes.
    for (const [walletId, rows] of byWallet) ahead.make(walletId, undefined, rows);
    const atOnce = layoutGraph(mergeAllTokenAccounts(buildInitialGraph(boxes, wallets), wallets, byWallet, mints));
    const merged = await mergeAllTokenAccountsInSlices(buildInitialGraph(boxes, wallets), wallets, byWallet, mints, slices, ahead);
    expect(layoutGraph(merged)).toEqual(atOnce);
    expect(atOnce.nodes.find((n) => n.id === "ta:w1-a0")!.data).toMatchObject({ walletTitle: "Wallet w1", boxId: "b1" });
  });
});

describe("withMeasuresOf", () => {
  it("gives the nodes the sizes measured for the nodes of their ids shown before, and no others", () => {
    const shown = buildInitialGraph([box("b1")], [wallet("w1", "b1"), wallet("w2", "b1")]).nodes;
    shown[0]!.measured = { width: 120, height: 30 };
    shown[1]!.measured = { width: 90, height: 28 };
    const whole = mergeAllTokenAccounts(buildInitialGraph([box("b1")], [wallet("w1", "b1"), wallet("w2", "b1")]), [wallet("w1", "b1")], new Map([["w1", [account("a1")]]]), []);
    whole.nodes[1]!.measured = { width: 95, height: 29 };
    const nodes = withMeasuresOf(whole.nodes, shown);
    expect(nodes).toBe(whole.nodes);
    expect(nodes.map((n) => [n.id, n.measured])).toEqual([
      ["box:b1", { width: 120, height: 30 }],
      // A node measured already keeps its own size.
      ["wallet:w1", { width: 95, height: 29 }],
      ["wallet:w2", undefined],
      ["ta:a1", undefined],
    ]);
    expect(nodes[0]!.measured).not.toBe(shown[0]!.measured);
  });
});

describe("the stored value", () => {
  it("holds each node's place in the view's order and the view, nothing of the records", () => {
    const g = storedGraph();
    expect(toSnapshot(g.nodes, { x: 1, y: 2, zoom: 1.5 })).toEqual({
      places: [
        ["box:b1", 500, 300],
        ["wallet:w1", 700, 400],
        ["ta:a1", 900, 10],
      ],
      viewport: { x: 1, y: 2, zoom: 1.5 },
    });
    const written = JSON.parse(JSON.stringify(toSnapshot(g.nodes, null)));
    expect(written).not.toHaveProperty("viewport");
    expect(readSnapshot(written)).toEqual(storedPlaces());
  });

  it.each([
    ["null", null],
    ["a text", "broken"],
    ["a list", []],
    ["places that are no list", { places: {} }],
    ["an earlier form without lists", { nodes: {}, edges: [] }],
    ["an earlier form without edges", { nodes: [] }],
  ])("holds no arrangement in %s", (_, value) => {
    expect(readSnapshot(value)).toBeNull();
  });

  it("is read in the earlier form too: whole nodes beside the edges, of which the ids and positions count", () => {
    const g = storedGraph();
    const earlier = JSON.parse(
      JSON.stringify({
        nodes: [
          ...g.nodes.map((n) => ({ ...n, measured: { width: 150, height: 30 }, selected: false })),
          { id: "wallet:z", type: "wallet", position: { x: "0", y: 0 }, data: {} },
          { type: "box", position: { x: 0, y: 0 } },
        ],
        edges: g.edges,
        mints: [mint("m")],
        edgeType: "default",
        viewport: { x: 1, y: 2, zoom: 1.5 },
      }),
    );
    const read = readSnapshot(earlier)!;
    expect(read).toEqual({ ...storedPlaces(), viewport: { x: 1, y: 2, zoom: 1.5 } });
    // Written back, it takes the present form.
    expect(isWholeSnapshot(earlier, read)).toBe(false);
  });

  it("drops places it cannot read and a view that is not one", () => {
    const value = {
      places: [["box:b1", 1, 2], ["box:b2", "1", 2], ["box:b3", 1], [7, 1, 2], ["box:b4", 1, Infinity], null],
      viewport: { x: 1, y: 2, zoom: 0 },
    };
    const read = readSnapshot(value)!;
    expect(read).toEqual({ places: [["box:b1", 1, 2]] });
    expect(isWholeSnapshot(value, read)).toBe(false);
    const whole = { places: [["box:b1", 1, 2]], viewport: { x: 1, y: 2, zoom: 1 } };
    expect(isWholeSnapshot(whole, readSnapshot(whole)!)).toBe(true);
  });

  it("is known to hold the arrangement shown until a node or the view moves", () => {
    const g = storedGraph();
    const view = { x: 1, y: 2, zoom: 1 };
    const snapshot = toSnapshot(g.nodes, view);
    const moved = g.nodes.map((n, i) => (i === 2 ? { ...n, position: { x: 901, y: 10 } } : n));
    const measured = g.nodes.map((n) => ({ ...n, measured: { width: 100, height: 20 }, selected: true }));
    expect(isSnapshotOf(snapshot, g.nodes, view)).toBe(true);
    expect(isSnapshotOf(snapshot, measured, { ...view })).toBe(true);
    expect(isSnapshotOf(snapshot, moved, view)).toBe(false);
    expect(isSnapshotOf(snapshot, [...g.nodes].reverse(), view)).toBe(false);
    expect(isSnapshotOf(snapshot, g.nodes.slice(1), view)).toBe(false);
    expect(isSnapshotOf(snapshot, g.nodes, { ...view, zoom: 2 })).toBe(false);
    expect(isSnapshotOf(snapshot, g.nodes, null)).toBe(false);
    expect(isSnapshotOf(toSnapshot(g.nodes, null), g.nodes, view)).toBe(false);
  });
});

describe("accountLabel", () => {
  const MINT = "So11111111111111111111111111111111111111112";
  it.each([
    ["USDC", MINT, "USDC"],
    ["  TWELVE_CHARS ", MINT, "TWELVE_CHARS"],
    ["THIRTEEN_CHAR", MINT, "THIR…CHAR"],
    [MINT, MINT, "So11…1112"],
    ["", MINT, "So11…1112"],
    [null, "short", "short"],
    ["", "  ", "????"],
    [undefined, undefined, "????"],
  ])("of symbol %j and mint %j is %j", (symbol, mintAddress, label) => {
    expect(accountLabel(symbol, mintAddress)).toBe(label);
  });
});

describe("refreshBalances", () => {
  const graph = () => mergeTokenAccounts(storedGraph(), "w1", [account("a1"), account("a2")], [mint("mint-a1")]);

  it("keeps the very same list when nothing shown changed", () => {
    const g = graph();
    const nodes = refreshBalances(g.nodes, [account("a1"), { ...account("a2") }], []);
    expect(nodes).toBe(g.nodes);
  });

  it("replaces only the nodes whose account changed, with fresh data and the same position", () => {
    const g = graph();
    const nodes = refreshBalances(g.nodes, [account("a1"), account(" a2 ", "mint-x", 7)], [mint("mint-x", "NEW")]);
    expect(nodes).not.toBe(g.nodes);
    const before = (id: string) => g.nodes.find((n) => n.id === id);
    const after = (id: string) => nodes.find((n) => n.id === id);
    expect(after("ta:a1")).toBe(before("ta:a1"));
    expect(after("box:b1")).toBe(before("box:b1"));
    expect(after("ta:a2")!.position).toEqual(before("ta:a2")!.position);
    expect(after("ta:a2")!.data).toMatchObject({ account: { raw_balance: 7, mint: "mint-x" }, mint: { symbol: "NEW" } });
  });

  it("takes a later wallet's entry for an address, and a changed mint record alone is a change", () => {
    const g = graph();
    const later = refreshBalances(g.nodes, [account("a1", "mint-a1", 1), account("a1", "mint-a1", 2)], [mint("mint-a1")]);
    expect(later.find((n) => n.id === "ta:a1")!.data).toMatchObject({ account: { raw_balance: 2 } });
    const supply = refreshBalances(g.nodes, [account("a1")], [mint("mint-a1", "TOK", 5000)]);
    expect(supply.find((n) => n.id === "ta:a1")!.data).toMatchObject({ mint: { supply: 5000 } });
  });
});

describe("withMints", () => {
  // Made without the mint list, as a load makes it before the supplies come.
  const graph = () => mergeTokenAccounts(storedGraph(), "w1", [account("a1"), account(" a2 "), account("a3")], []);
  const mintOf = (nodes: TopologyNode[], id: string) => {
    const node = nodes.find((n) => n.id === id)!;
    return node.data.kind === "tokenAccount" ? node.data.mint : undefined;
  };

  it("gives each account's node its mint's record, leaving positions and the other nodes be", () => {
    const g = graph();
    const nodes = withMints(g.nodes, [mint("mint-a1"), mint("mint- a2 ", "TWO"), mint("mint-other")]);
    expect(mintOf(nodes, "ta:a1")).toEqual(mint("mint-a1"));
    expect(mintOf(nodes, "ta: a2 ")).toMatchObject({ symbol: "TWO" });
    expect(mintOf(nodes, "ta:a3")).toBeUndefined();
    expect(nodes.find((n) => n.id === "ta:a3")).toBe(g.nodes.find((n) => n.id === "ta:a3"));
    expect(nodes.find((n) => n.id === "box:b1")).toBe(g.nodes.find((n) => n.id === "box:b1"));
    expect(nodes.map((n) => n.position)).toEqual(g.nodes.map((n) => n.position));
  });

  it("keeps the very same list when every record is the one held, and drops a record the list no longer has", () => {
    const filled = withMints(graph().nodes, [mint("mint-a1")]);
    expect(withMints(filled, [{ ...mint("mint-a1") }])).toBe(filled);
    expect(mintOf(withMints(filled, []), "ta:a1")).toBeUndefined();
  });
});
