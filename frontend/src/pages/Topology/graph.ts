// The topology graph as plain data: boxes, below them their wallets, below each wallet its
// token accounts. Everything here is pure; the page holds the lists and the graph library draws
// them. Node ids ("box:…", "wallet:…", "ta:…") are the nodes' identity across loads, so a stored
// arrangement can be laid over a fresh read of the database.
import type { Edge, Node, Viewport } from "@xyflow/react";
import type { Box, MintWithSupply, TokenAccount, WalletWithBox } from "../../shell/commands";
import { runInSlices, runToEnd, type SliceTiming } from "../../shell/inSlices";
import { isRecord } from "../../shell/decode";

export const LAYOUT = {
  nodeWidth: 180,
  nodeHeight: 40,
  direction: "TB",
  boxColumnX: 0,
  boxSpacing: 140,
  walletOffsetX: 240,
  walletSpacing: 90,
  accountOffsetY: 80,
} as const;

export const EDGE_TYPE = "default";

export type BoxNodeData = { kind: "box"; box: Box; label: string };
export type WalletNodeData = { kind: "wallet"; wallet: WalletWithBox; label: string };
export type TokenAccountNodeData = {
  kind: "tokenAccount";
  account: TokenAccount;
  mint?: MintWithSupply;
  walletId: string;
  walletTitle?: string;
  boxId: string;
};

export type BoxGraphNode = Node<BoxNodeData, "box">;
export type WalletGraphNode = Node<WalletNodeData, "wallet">;
export type TokenAccountGraphNode = Node<TokenAccountNodeData, "tokenAccount">;
export type TopologyNode = BoxGraphNode | WalletGraphNode | TokenAccountGraphNode;
export type TopologyEdge = Edge;

export interface Graph {
  nodes: TopologyNode[];
  edges: TopologyEdge[];
}

/** One node's place as stored: its id and its top-left corner. */
export type StoredPlace = [id: string, x: number, y: number];

/**
 * The value stored under `topology_cache`: where each node stands, in the view's order, and the
 * view's pan and zoom. A later visit reads the records afresh and needs nothing else: the nodes'
 * records and the edges follow from the boxes, wallets and accounts read with it.
 */
export interface TopologySnapshot {
  places: StoredPlace[];
  viewport?: Viewport;
}

export const boxNodeId = (boxId: string) => `box:${boxId}`;
export const walletNodeId = (walletId: string) => `wallet:${walletId}`;
const TOKEN_NODE_PREFIX = "ta:";
export const tokenNodeId = (address: string) => `${TOKEN_NODE_PREFIX}${address}`;
export const boxEdgeId = (boxId: string, walletId: string) => `edge:box:${boxId}->wallet:${walletId}`;
export const tokenEdgeId = (walletId: string, address: string) => `edge:wallet:${walletId}->ta:${address}`;

export function boxNode(box: Box, x: number, y: number): BoxGraphNode {
  return { id: boxNodeId(box.id), type: "box", position: { x, y }, className: "node-box", data: { kind: "box", box, label: box.title } };
}

export function walletNode(wallet: WalletWithBox, x: number, y: number): WalletGraphNode {
  return {
    id: walletNodeId(wallet.id),
    type: "wallet",
    position: { x, y },
    className: "node-wallet",
    data: { kind: "wallet", wallet, label: wallet.title },
  };
}

export function edge(id: string, source: string, target: string): TopologyEdge {
  return { id, source, target, type: EDGE_TYPE };
}

/** Boxes and wallets at the origin, each wallet tied to its box; the layout places them. */
export function buildInitialGraph(boxes: Box[], wallets: WalletWithBox[]): Graph {
  const nodes: TopologyNode[] = [...boxes.map((b) => boxNode(b, 0, 0)), ...wallets.map((w) => walletNode(w, 0, 0))];
  const edges = wallets
    .filter((w) => w.box_id)
    .map((w) => edge(boxEdgeId(w.box_id, w.id), boxNodeId(w.box_id), walletNodeId(w.id)));
  return { nodes, edges };
}

/** The mint records by their address, as a token account's node finds its mint. */
export function byAddress(mints: MintWithSupply[]): Map<string, MintWithSupply> {
  return new Map(mints.map((m) => [m.address.trim(), m]));
}

// The lists of a graph being built, with the ids already in them, so adding the accounts of every
// wallet reads each list once instead of once a wallet.
interface GraphBuilder {
  nodes: TopologyNode[];
  edges: TopologyEdge[];
  nodeById: Map<string, TopologyNode>;
  // The targets of the edges from each source: an edge's id follows from its two ends, and
  // looking those up spares making every edge's long id only to find it there.
  edgeTargets: Map<string, Set<string>>;
}

function builderOf(graph: Graph): GraphBuilder {
  const nodes = [...graph.nodes];
  const edges = [...graph.edges];
  const edgeTargets = new Map<string, Set<string>>();
  for (const e of edges) {
    const targets = edgeTargets.get(e.source);
    if (targets) targets.add(e.target);
    else edgeTargets.set(e.source, new Set([e.target]));
  }
  return { nodes, edges, nodeById: new Map(nodes.map((n) => [n.id, n])), edgeTargets };
}

// A token account's node, of the wallet that lists it (its title and box, when it has a node).
export function tokenNode(
  account: TokenAccount,
  walletId: string,
  wallet: WalletWithBox | undefined,
  mintOf: Map<string, MintWithSupply>,
  x: number,
  y: number,
  id = tokenNodeId(account.address),
): TokenAccountGraphNode {
  const data: TokenAccountNodeData = { kind: "tokenAccount", account, walletId, boxId: wallet?.box_id ?? "" };
  const mint = mintOf.get(account.mint.trim());
  if (mint) data.mint = mint;
  if (wallet) data.walletTitle = wallet.title;
  return { id, type: "tokenAccount", position: { x, y }, className: "node-token", data };
}

// A token account's node and the edge from the wallet that lists it, made ahead of the graph
// that holds them.
interface MadeAhead {
  node: TokenAccountGraphNode;
  edge: TopologyEdge;
  wallet: WalletWithBox | undefined;
  // The graph being made that lists this account, and the one that placed its node.
  listedIn?: object;
  placedIn?: object;
}

/**
 * Token accounts' nodes made ahead, while the rest of the records are still being read: made
 * with the graph, tens of thousands of them held the window's thread for a good part of a second
 * after the last read. A graph taking one of them (see `mergeAllTokenAccounts`, `mergeSnapshot`)
 * gets the node it would have made itself: each is made for the very record object of the listing
 * and the wallet that lists it, and is given its place and its mint when the graph places it.
 */
export class TokenNodesAhead {
  // The nodes made by id: to find the node made for an account's record, to tell whether an
  // account was listed twice and to find a stored place's. In several maps, by the id's last
  // character: the engine's growth of one map past 16,384 entries held the window's thread some
  // 14 ms (and a map by record beside it as long again).
  readonly #ids = Array.from({ length: ID_MAPS }, () => new Map<string, MadeAhead>());
  #listedTwice = false;

  /** Makes the nodes of `accounts`, the listing of the wallet `walletId` (`wallet` its record, when it has one). */
  make(walletId: string, wallet: WalletWithBox | undefined, accounts: readonly TokenAccount[]): void {
    const source = walletNodeId(walletId);
    for (const account of accounts) {
      const id = tokenNodeId(account.address);
      const ids = this.#idsOf(id);
      const made = ids.get(id);
      if (made !== undefined) {
        // A record given again is made once; another record of its address is an account listed
        // twice.
        if (made.node.data.account !== account) this.#listedTwice = true;
        continue;
      }
      ids.set(id, {
        node: tokenNode(account, walletId, wallet, NO_MINTS, 0, 0, id),
        edge: edge(tokenEdgeId(walletId, account.address), source, id),
        wallet,
      });
    }
  }

  #idsOf(id: string): Map<string, MadeAhead> {
    // An empty id has no last character: the first map.
    return this.#ids[(id.charCodeAt(id.length - 1) || 0) % ID_MAPS]!;
  }

  /** Whether some account was listed twice: by two wallets, or twice by one. */
  get listedTwice(): boolean {
    return this.#listedTwice;
  }

  /**
   * The node and edge made for `account` as the wallet `walletId` (of record `wallet`) lists it;
   * undefined when none was made (an account's second listing has none). A graph holds a node
   * once and an edge once, so each is placed in it at most once.
   */
  get(account: TokenAccount, walletId: string, wallet: WalletWithBox | undefined): MadeAhead | undefined {
    const id = tokenNodeId(account.address);
    const made = this.#idsOf(id).get(id);
    return made !== undefined && made.node.data.account === account && made.node.data.walletId === walletId && made.wallet === wallet
      ? made
      : undefined;
  }

  /** The node and edge made for the node id `id` (the first listing's, when an account was listed twice). */
  byId(id: string): MadeAhead | undefined {
    return this.#idsOf(id).get(id);
  }
}

const NO_MINTS = new Map<string, MintWithSupply>();
// The maps `TokenNodesAhead` keeps its nodes in.
const ID_MAPS = 16;

// The node of `account` at (x, y): the one made ahead when there is one, given its mint as
// `tokenNode` gives it, else a new one.
function placedTokenNode(
  made: MadeAhead | undefined,
  account: TokenAccount,
  walletId: string,
  wallet: WalletWithBox | undefined,
  mintOf: Map<string, MintWithSupply>,
  x: number,
  y: number,
  id: string,
): TokenAccountGraphNode {
  if (made === undefined) return tokenNode(account, walletId, wallet, mintOf, x, y, id);
  const { node } = made;
  node.position = { x, y };
  const mint = mintOf.get(account.mint.trim());
  if (mint) node.data.mint = mint;
  return node;
}

// Accounts made into nodes between two steps: a wallet may hold tens of thousands.
const ACCOUNTS_PER_STEP = 500;

function* addTokenAccounts(
  out: GraphBuilder,
  walletId: string,
  accounts: TokenAccount[],
  mintOf: Map<string, MintWithSupply>,
  ahead: TokenNodesAhead | undefined,
): Generator<void, void> {
  const source = walletNodeId(walletId);
  const owner = out.nodeById.get(source);
  const origin = owner?.position ?? { x: 0, y: 0 };
  const wallet = owner?.data.kind === "wallet" ? owner.data.wallet : undefined;
  let targets = out.edgeTargets.get(source);
  if (targets === undefined) {
    targets = new Set();
    out.edgeTargets.set(source, targets);
  }
  for (let i = 0; i < accounts.length; i++) {
    if (i > 0 && i % ACCOUNTS_PER_STEP === 0) yield;
    const account = accounts[i]!;
    const made = ahead?.get(account, walletId, wallet);
    const id = made?.node.id ?? tokenNodeId(account.address);
    if (!out.nodeById.has(id)) {
      const y = origin.y + LAYOUT.accountOffsetY + i * LAYOUT.accountOffsetY;
      const node = placedTokenNode(made, account, walletId, wallet, mintOf, origin.x, y, id);
      out.nodes.push(node);
      out.nodeById.set(id, node);
    }
    if (!targets.has(id)) {
      out.edges.push(made?.edge ?? edge(tokenEdgeId(walletId, account.address), source, id));
      targets.add(id);
    }
  }
}

// A step a wallet.
function* mergeAllTokenAccountsSteps(
  graph: Graph,
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  ahead?: TokenNodesAhead,
): Generator<void, Graph> {
  const out = builderOf(graph);
  const mintOf = byAddress(mints);
  for (const w of wallets) {
    const accounts = accountsByWallet.get(w.id) ?? [];
    if (accounts.length > 0) yield* addTokenAccounts(out, w.id, accounts, mintOf, ahead);
    yield;
  }
  return { nodes: out.nodes, edges: out.edges };
}

/**
 * Adds every wallet's token accounts that have no node yet, wallets in list order: each in a
 * column below its wallet, with the edges that are missing. Existing nodes keep their place and data.
 */
export function mergeAllTokenAccounts(
  graph: Graph,
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
): Graph {
  return runToEnd(mergeAllTokenAccountsSteps(graph, wallets, accountsByWallet, mints));
}

/**
 * As `mergeAllTokenAccounts`, giving the page's thread back between wallets (lib/inSlices), with
 * the nodes made `ahead` where there are.
 */
export function mergeAllTokenAccountsInSlices(
  graph: Graph,
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  timing?: SliceTiming,
  ahead?: TokenNodesAhead,
): Promise<Graph> {
  return runInSlices(mergeAllTokenAccountsSteps(graph, wallets, accountsByWallet, mints, ahead), timing);
}

// Stored places made into nodes between two steps.
const PLACES_PER_STEP = 500;

// The token accounts of a graph laid over a stored arrangement: the node of the account at a
// stored place, and the accounts without one and every account's edge added once the places are in.
interface StoredTokenAccounts {
  // The node of the account of node id `id` at (x, y), the first time the id comes; none when
  // no listed account has that id.
  place(id: string, x: number, y: number): TokenAccountGraphNode | undefined;
  // Adds the accounts not placed yet and the edges of every account to `graph`; `at` finds the
  // index of a box's or wallet's node.
  rest(graph: Graph, at: Map<string, number>): Generator<void, Graph>;
}

// The token accounts found by id among the records just read; an account that two wallets list
// hangs from the first of them, as a first visit places it.
function* accountsOfRecords(
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  ahead: TokenNodesAhead | undefined,
): Generator<void, StoredTokenAccounts> {
  const mintOf = byAddress(mints);
  const accountOf = new Map<string, { account: TokenAccount; wallet: WalletWithBox }>();
  for (const wallet of wallets) {
    for (const account of accountsByWallet.get(wallet.id) ?? []) {
      const id = ahead?.get(account, wallet.id, wallet)?.node.id ?? tokenNodeId(account.address);
      if (!accountOf.has(id)) accountOf.set(id, { account, wallet });
      if (accountOf.size % ACCOUNTS_PER_STEP === 0) yield;
    }
  }
  const placed = new Set<string>();
  return {
    place(id, x, y) {
      const listed = placed.has(id) ? undefined : accountOf.get(id);
      if (listed === undefined) return undefined;
      placed.add(id);
      const { account, wallet } = listed;
      return placedTokenNode(ahead?.get(account, wallet.id, wallet), account, wallet.id, wallet, mintOf, x, y, id);
    },
    rest: (graph) => mergeAllTokenAccountsSteps(graph, wallets, accountsByWallet, mints, ahead),
  };
}

// As `accountsOfRecords`, for records whose accounts' nodes were all made `ahead`, each account
// listed once: found by the nodes made, without maps of ids made for the graph. Null when the
// records are not such.
function* accountsMadeAhead(
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  ahead: TokenNodesAhead,
): Generator<void, StoredTokenAccounts | null> {
  if (ahead.listedTwice || new Set(wallets.map((w) => w.id)).size !== wallets.length) return null;
  const graph = {};
  let listed = 0;
  for (const wallet of wallets) {
    for (const account of accountsByWallet.get(wallet.id) ?? []) {
      const made = ahead.get(account, wallet.id, wallet);
      if (made === undefined) return null;
      made.listedIn = graph;
      if (++listed % ACCOUNTS_PER_STEP === 0) yield;
    }
  }
  const mintOf = byAddress(mints);
  const placed = (made: MadeAhead, x: number, y: number) => {
    made.placedIn = graph;
    return placedTokenNode(made, made.node.data.account, made.node.data.walletId, made.wallet, mintOf, x, y, made.node.id);
  };
  return {
    place(id, x, y) {
      const made = ahead.byId(id);
      return made?.listedIn === graph && made.placedIn !== graph ? placed(made, x, y) : undefined;
    },
    *rest({ nodes, edges }, at) {
      for (const wallet of wallets) {
        const accounts = accountsByWallet.get(wallet.id) ?? [];
        if (accounts.length === 0) continue;
        const origin = nodes[at.get(walletNodeId(wallet.id))!]!.position;
        for (let i = 0; i < accounts.length; i++) {
          const made = ahead.get(accounts[i]!, wallet.id, wallet)!;
          if (made.placedIn !== graph) nodes.push(placed(made, origin.x, origin.y + LAYOUT.accountOffsetY + i * LAYOUT.accountOffsetY));
          edges.push(made.edge);
          if ((i + 1) % ACCOUNTS_PER_STEP === 0) yield;
        }
        yield;
      }
      return { nodes, edges };
    },
  };
}

function* mergeSnapshotSteps(
  stored: TopologySnapshot,
  boxes: Box[],
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  ahead?: TokenNodesAhead,
): Generator<void, Graph> {
  const boxOf = new Map(boxes.map((b) => [boxNodeId(b.id), b]));
  const walletOf = new Map(wallets.map((w) => [walletNodeId(w.id), w]));
  const tokens =
    (ahead && (yield* accountsMadeAhead(wallets, accountsByWallet, mints, ahead))) ??
    (yield* accountsOfRecords(wallets, accountsByWallet, mints, ahead));
  yield;

  // The stored places of what is still there, each made into a node of the records just read;
  // what is gone since disappears with its place.
  const nodes: TopologyNode[] = [];
  // Where each box's and wallet's node is.
  const at = new Map<string, number>();
  const add = (n: TopologyNode) => {
    at.set(n.id, nodes.length);
    nodes.push(n);
  };
  const boxOrWalletAt = (id: string, x: number, y: number): TopologyNode | undefined => {
    const box = boxOf.get(id);
    if (box) return boxNode(box, x, y);
    const wallet = walletOf.get(id);
    return wallet && walletNode(wallet, x, y);
  };
  let read = 0;
  for (const [id, x, y] of stored.places) {
    // Most places are token accounts': their ids are looked up among the accounts alone (and
    // not at all without accounts).
    if (id.startsWith(TOKEN_NODE_PREFIX)) {
      const node = accountsByWallet.size === 0 ? undefined : tokens.place(id, x, y);
      if (node) nodes.push(node);
    } else {
      const node = at.has(id) ? undefined : boxOrWalletAt(id, x, y);
      if (node) add(node);
    }
    if (++read % PLACES_PER_STEP === 0) yield;
  }

  let lowestBoxY = -Infinity;
  for (const n of nodes) if (n.type === "box") lowestBoxY = Math.max(lowestBoxY, n.position.y);
  const firstBoxY = lowestBoxY === -Infinity ? 0 : lowestBoxY + LAYOUT.boxSpacing;
  let addedBoxes = 0;
  for (const box of boxes) {
    if (at.has(boxNodeId(box.id))) continue;
    add(boxNode(box, LAYOUT.boxColumnX, firstBoxY + addedBoxes * LAYOUT.boxSpacing));
    addedBoxes++;
  }

  const edges: TopologyEdge[] = [];
  // How many wallets each box holds so far: a new wallet goes below the last.
  const walletsOfBox = new Map<string, number>();
  for (const n of nodes) {
    if (n.type === "wallet") walletsOfBox.set(n.data.wallet.box_id, (walletsOfBox.get(n.data.wallet.box_id) ?? 0) + 1);
  }
  for (const wallet of wallets) {
    if (!at.has(walletNodeId(wallet.id))) {
      const boxAt = wallet.box_id ? at.get(boxNodeId(wallet.box_id)) : undefined;
      const box = boxAt === undefined ? { x: 0, y: 0 } : nodes[boxAt]!.position;
      const siblings = walletsOfBox.get(wallet.box_id) ?? 0;
      add(walletNode(wallet, box.x + LAYOUT.walletOffsetX, box.y + LAYOUT.walletSpacing * siblings));
      walletsOfBox.set(wallet.box_id, siblings + 1);
    }
    if (wallet.box_id) edges.push(edge(boxEdgeId(wallet.box_id, wallet.id), boxNodeId(wallet.box_id), walletNodeId(wallet.id)));
  }
  yield;
  // Without accounts (the boxes and wallets shown while the accounts are read) nothing is added.
  if (accountsByWallet.size === 0) return { nodes, edges };
  return yield* tokens.rest({ nodes, edges }, at);
}

/**
 * Lays the current boxes, wallets and accounts over a stored arrangement: what is gone is
 * dropped, what stayed keeps its place (with the records just read), what is new is placed
 * beside what it belongs to.
 */
export function mergeSnapshot(
  stored: TopologySnapshot,
  boxes: Box[],
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
): Graph {
  return runToEnd(mergeSnapshotSteps(stored, boxes, wallets, accountsByWallet, mints));
}

/**
 * As `mergeSnapshot`, giving the page's thread back between steps (lib/inSlices), with the nodes
 * made `ahead` where there are.
 */
export function mergeSnapshotInSlices(
  stored: TopologySnapshot,
  boxes: Box[],
  wallets: WalletWithBox[],
  accountsByWallet: Map<string, TokenAccount[]>,
  mints: MintWithSupply[],
  timing?: SliceTiming,
  ahead?: TokenNodesAhead,
): Promise<Graph> {
  return runInSlices(mergeSnapshotSteps(stored, boxes, wallets, accountsByWallet, mints, ahead), timing);
}

// ---- the stored value ----------------------------------------------------------------------

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function isPlace(v: unknown): v is StoredPlace {
  return Array.isArray(v) && v.length === 3 && typeof v[0] === "string" && isFiniteNumber(v[1]) && isFiniteNumber(v[2]);
}

// A node of the form stored before places alone were: whole nodes with their records, beside
// the edges. Only its id and position are read.
function placeOfNode(v: unknown): StoredPlace[] {
  if (!isRecord(v) || typeof v.id !== "string" || !isRecord(v.position)) return [];
  const { x, y } = v.position;
  return isFiniteNumber(x) && isFiniteNumber(y) ? [[v.id, x, y]] : [];
}

/**
 * The arrangement in a stored value, or null when there is none to use: null itself, or a value
 * that is neither a list of places nor the earlier form (node and edge lists), so that the view
 * lays its graph out afresh instead of staying empty for good. Entries it cannot read are
 * dropped one by one.
 */
export function readSnapshot(value: unknown): TopologySnapshot | null {
  if (!isRecord(value)) return null;
  let places: StoredPlace[];
  if (Array.isArray(value.places)) places = value.places.filter(isPlace);
  else if (Array.isArray(value.nodes) && Array.isArray(value.edges)) places = value.nodes.flatMap(placeOfNode);
  else return null;
  const out: TopologySnapshot = { places };
  const v = value.viewport;
  if (isRecord(v) && isFiniteNumber(v.x) && isFiniteNumber(v.y) && isFiniteNumber(v.zoom) && v.zoom > 0) {
    out.viewport = { x: v.x, y: v.y, zoom: v.zoom };
  }
  return out;
}

export function withDefaultEdgeType(edges: TopologyEdge[]): TopologyEdge[] {
  return edges.map((e) => (e.type === EDGE_TYPE ? e : { ...e, type: EDGE_TYPE }));
}

export function toSnapshot(nodes: TopologyNode[], viewport: Viewport | null): TopologySnapshot {
  const snapshot: TopologySnapshot = { places: nodes.map((n): StoredPlace => [n.id, n.position.x, n.position.y]) };
  if (viewport) snapshot.viewport = viewport;
  return snapshot;
}

/**
 * Whether `read` is all of the stored `value`: the form the view writes now, every entry
 * readable. Only then does writing `read` back leave the stored value as it is.
 */
export function isWholeSnapshot(value: unknown, read: TopologySnapshot): boolean {
  return (
    isRecord(value) &&
    Array.isArray(value.places) &&
    value.places.length === read.places.length &&
    (value.viewport === undefined) === (read.viewport === undefined)
  );
}

/** Whether `snapshot` is what `toSnapshot(nodes, viewport)` would write. */
export function isSnapshotOf(snapshot: TopologySnapshot, nodes: TopologyNode[], viewport: Viewport | null): boolean {
  const v = snapshot.viewport;
  if (viewport === null ? v !== undefined : v === undefined || v.x !== viewport.x || v.y !== viewport.y || v.zoom !== viewport.zoom) {
    return false;
  }
  const { places } = snapshot;
  if (places.length !== nodes.length) return false;
  return nodes.every((n, i) => {
    const [id, x, y] = places[i]!;
    return id === n.id && x === n.position.x && y === n.position.y;
  });
}

// ---- labels --------------------------------------------------------------------------------

/** A label of at most nine characters stays; a longer one keeps its first and last four. */
export function shortLabel(text: string): string {
  const t = text.trim();
  return t.length <= 9 ? t : `${t.slice(0, 4)}…${t.slice(-4)}`;
}

/** What a token-account node is called: its symbol when that reads as one, else its mint. */
export function accountLabel(symbol: string | null | undefined, mint: string | null | undefined): string {
  const s = (symbol ?? "").trim();
  const m = (mint ?? "").trim();
  if (s !== "" && s.length < 13 && s !== m) return s;
  if (s !== "") return shortLabel(s);
  if (m !== "") return shortLabel(m);
  return "????";
}

// ---- balance refresh -----------------------------------------------------------------------

const REFRESHED_FIELDS = ["raw_balance", "decimals", "token_symbol", "is_frozen", "program", "mint"] as const;

function sameMint(a: MintWithSupply | undefined, b: MintWithSupply | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.id === b.id && a.symbol === b.symbol && a.address === b.address && a.decimals === b.decimals && a.supply === b.supply;
}

/**
 * The nodes with the mint list laid over them: each token account's node holds the record of its
 * account's mint, or none when the list has none. A node whose record stays the same stays the
 * same object, and when none changed the very same list is answered. Positions are never touched.
 */
export function withMints(nodes: TopologyNode[], mints: MintWithSupply[]): TopologyNode[] {
  const mintOf = byAddress(mints);
  let changed = false;
  const out = nodes.map((node) => {
    if (node.type !== "tokenAccount" || node.data.kind !== "tokenAccount") return node;
    const mint = mintOf.get(node.data.account.mint.trim());
    if (sameMint(node.data.mint, mint)) return node;
    changed = true;
    const data: TokenAccountNodeData = { ...node.data };
    if (mint) data.mint = mint;
    else delete data.mint;
    return { ...node, data };
  });
  return changed ? out : nodes;
}

/**
 * `nodes`, each given the size the graph library measured for the node of its id in `shown`
 * (its `measured`), where it has none. The library hides a node until it knows its size. Only for
 * nodes made for this and not yet shown: they are changed in place.
 */
export function withMeasuresOf(nodes: TopologyNode[], shown: readonly TopologyNode[]): TopologyNode[] {
  const measured = new Map<string, NonNullable<TopologyNode["measured"]>>();
  // Only nodes of the kinds shown are looked up (the boxes and wallets of a graph of thousands of accounts).
  const kinds = new Set<string | undefined>();
  for (const n of shown) {
    if (n.measured === undefined) continue;
    measured.set(n.id, n.measured);
    kinds.add(n.type);
  }
  for (const n of nodes) {
    const size = n.measured === undefined && kinds.has(n.type) ? measured.get(n.id) : undefined;
    if (size) n.measured = { ...size };
  }
  return nodes;
}

/**
 * The nodes with fresh account data from `accounts` (all wallets' answers, in wallet order; a
 * later entry wins for one address). A node whose shown data did not change stays the same
 * object, and when none changed the very same list is answered, so nothing redraws or saves.
 * Positions are never touched.
 */
export function refreshBalances(nodes: TopologyNode[], accounts: TokenAccount[], mints: MintWithSupply[]): TopologyNode[] {
  const fresh = new Map(accounts.map((a) => [a.address.trim(), a]));
  const mintOf = byAddress(mints);
  let changed = false;
  const out = nodes.map((node) => {
    if (node.type !== "tokenAccount" || node.data.kind !== "tokenAccount" || !node.data.account?.address) return node;
    const now = fresh.get(node.data.account.address.trim());
    if (!now) return node;
    const old = node.data.account;
    const account: TokenAccount = {
      ...old,
      raw_balance: now.raw_balance,
      decimals: now.decimals,
      token_symbol: now.token_symbol,
      is_frozen: now.is_frozen,
      program: now.program,
      mint: now.mint,
      owner: now.owner,
      address: now.address,
    };
    const mint = mintOf.get(now.mint.trim()) ?? node.data.mint;
    if (REFRESHED_FIELDS.every((f) => old[f] === account[f]) && sameMint(node.data.mint, mint)) return node;
    changed = true;
    const data: TokenAccountNodeData = { ...node.data, account };
    if (mint) data.mint = mint;
    return { ...node, data };
  });
  return changed ? out : nodes;
}
