import { act, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { ACCOUNTS_PER_READ } from "../../api/accounts";
import { afterNextPaint } from "../../lib/inFrames";
import { broadcastRefresh, RefreshScope } from "../../lib/refresh";
import { installFakeBridge, type FakeBridge, type Handler } from "../../test/fakeBridge";
import { testI18n } from "../../test/i18n";
import { renderWithProviders } from "../../test/render";
import { TopologyPage } from "./TopologyPage";

beforeAll(async () => {
  await testI18n();
});

// The page's first loads as the quiet-window work sees them: how many were begun and ended.
const firstLoads = vi.hoisted(() => ({ begun: 0, ended: 0 }));
vi.mock("../../lib/quietThread", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../lib/quietThread")>();
  return {
    ...real,
    firstLoadUnderWay: () => {
      firstLoads.begun += 1;
      const end = real.firstLoadUnderWay();
      let ended = false;
      return () => {
        if (!ended) firstLoads.ended += 1;
        ended = true;
        end();
      };
    },
  };
});

const BOX = { id: "b1", title: "Main", description: "" };
const WALLET = { id: "w1", box_id: "b1", box_title: "Main", title: "Alice", public_key: "pk", key_scheme: "solana_ed25519" };
const ACCOUNT = {
  owner: "pk", address: "acc1", mint: "m1", token_symbol: "PLM", balance: 1, raw_balance: 100, decimals: 2, is_frozen: false, program: "classic",
};

function backEnd(over: Record<string, Handler> = {}): Record<string, Handler> {
  return {
    load_topology_config: () => null,
    save_topology_config: () => null,
    wallet_box_list: () => [BOX],
    wallet_list_with_box: () => [WALLET],
    mints_load_with_supply: () => [],
    get_accounts_of_every_wallet: () => ({ w1: [ACCOUNT] }),
    count_accounts_of_every_wallet: () => ({ w1: 1 }),
    get_accounts: () => [ACCOUNT],
    ...over,
  };
}

function renderPage(handlers: Record<string, Handler>) {
  const bridge = installFakeBridge(handlers);
  renderWithProviders(
    <MemoryRouter>
      <TopologyPage />
    </MemoryRouter>,
  );
  return bridge;
}

type Place = [string, number, number];
type Saved = { places: Place[]; viewport?: { x: number; y: number; zoom: number } };
const saved = (args: Record<string, unknown>) => args.topology as Saved;
const savedPlaces = (args: Record<string, unknown>) => saved(args).places;
const savedIds = (args: Record<string, unknown>) => savedPlaces(args).map(([id]) => id).sort();

const viewportElement = () => document.querySelector(".react-flow__viewport") as HTMLElement | null;
const control = (name: string) => document.querySelector(`.react-flow__controls-${name}`) as HTMLElement;
// The library reports a move of the view in a task after the move: a task the test sets after it runs after it.
const afterMoveReports = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

/**
 * The writes the page began before a move of the test's own, in order. A write waits for the next
 * painted frame: the test's wait for one, asked after the page's, ends after it. The page sends
 * one write at a time, so the move's write comes after every write begun before it.
 */
async function writesBeforeAMove(bridge: FakeBridge): Promise<Record<string, unknown>[]> {
  await afterMoveReports();
  await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
  const zoom = Number(/scale\(([^)]+)\)/.exec(viewportElement()?.style.transform ?? "")?.[1]);
  expect(zoom).toBeGreaterThan(0);
  act(() => control("zoomin").click());
  const saves = () => bridge.callsOf("save_topology_config");
  const lastZoom = () => {
    const last = saves().at(-1);
    return last === undefined ? undefined : saved(last).viewport?.zoom;
  };
  await waitFor(() => expect(lastZoom()).toBeGreaterThan(zoom));
  return saves().slice(0, -1);
}

describe("TopologyPage", () => {
  it("lays the graph out afresh over a stored snapshot that no longer parses, and stores the new one", async () => {
    const bridge = renderPage(
      backEnd({
        load_topology_config: () => Promise.reject("json decode failed for key `topology_cache`: parse error at 1"),
      }),
    );
    await waitFor(() => expect(bridge.callsOf("save_topology_config").length).toBeGreaterThan(0));
    expect(savedIds(bridge.callsOf("save_topology_config")[0]!)).toEqual(["box:b1", "ta:acc1", "wallet:w1"]);
  });

  // The form stored before places alone were: whole nodes with their records, and the edges.
  const EARLIER_FORM = {
    nodes: [
      { id: "box:b1", type: "box", position: { x: 5, y: 6 }, data: { kind: "box", box: BOX, label: "Main" } },
      { id: "wallet:w1", type: "wallet", position: { x: 7, y: 8 }, data: { kind: "wallet", wallet: WALLET, label: "Alice" } },
      {
        id: "ta:acc1",
        type: "tokenAccount",
        position: { x: 9, y: 10 },
        data: { kind: "tokenAccount", account: { ...ACCOUNT, raw_balance: 1 }, walletId: "w1", boxId: "b1" },
      },
    ],
    edges: [{ id: "edge:box:b1->wallet:w1", source: "box:b1", target: "wallet:w1", type: "default" }],
    mints: [],
    edgeType: "default",
  };
  const PLACES: Place[] = [
    ["box:b1", 5, 6],
    ["wallet:w1", 7, 8],
    ["ta:acc1", 9, 10],
  ];

  it.each([
    ["the earlier form, and stores its places", EARLIER_FORM, [PLACES]],
    ["places, and stores nothing while nothing moves", { places: PLACES }, []],
  ])("lays a stored arrangement in %s", async (_name, stored, writes) => {
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    await waitFor(() => expect(document.querySelector(".react-flow__node.node-token")).not.toBeNull());
    const token = document.querySelector(".react-flow__node.node-token") as HTMLElement;
    expect(token.style.transform).toBe("translate(9px,10px)");
    // The balance is the one read now (1.00), not the one stored with the earlier form (0.01).
    expect(token.textContent).toContain("PLM 1");
    expect(token.textContent).not.toContain("0.01");
    expect(bridge.callsOf("get_accounts_of_every_wallet")).toHaveLength(1);
    expect((await writesBeforeAMove(bridge)).map(savedPlaces)).toEqual(writes);
  });

  // The graph's frame is made while the page reads, so the view a load opens with is set on the
  // library afterwards; the library reports that as a move, which must not be stored as the
  // user's own.
  it.each([
    ["a fresh graph, fitted in the pane and stored without a view", null, undefined],
    ["a stored arrangement, at its stored view", { x: 12, y: 34, zoom: 1.5 }, { x: 12, y: 34, zoom: 1.5 }],
  ])("opens %s", async (_name, storedView, savedView) => {
    const stored =
      storedView === null
        ? null
        : { places: [["box:b1", 5, 6]], viewport: storedView };
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    // The stored arrangement lacks the wallet and its account: those are placed and stored.
    await waitFor(() => expect(bridge.callsOf("save_topology_config").length).toBeGreaterThan(0));
    if (storedView !== null) {
      await waitFor(() =>
        expect((document.querySelector(".react-flow__viewport") as HTMLElement).style.transform).toBe(
          `translate(${storedView.x}px,${storedView.y}px) scale(${storedView.zoom})`,
        ),
      );
    }
    // The library's report of the opening move comes a task after it, and a write it caused
    // would be among those begun before the test's own move.
    const writes = await writesBeforeAMove(bridge);
    expect(writes.length).toBeGreaterThan(0);
    for (const call of writes) expect(saved(call).viewport).toEqual(savedView);
  });

  it("stores a later move back to the opening view as the user's", async () => {
    const storedView = { x: 12, y: 34, zoom: 1 };
    const stored = { places: PLACES, viewport: storedView };
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    await waitFor(() => expect(viewportElement()?.style.transform).toBe("translate(12px,34px) scale(1)"));
    await afterMoveReports();
    const lastSaved = () => {
      const calls = bridge.callsOf("save_topology_config");
      return (calls[calls.length - 1]?.topology as { viewport?: { zoom: number } } | undefined)?.viewport;
    };
    act(() => control("zoomin").click());
    await waitFor(() => expect(lastSaved()?.zoom).toBeGreaterThan(1));
    act(() => control("zoomout").click());
    await waitFor(() => expect(lastSaved()?.zoom).toBeCloseTo(1));
  });

  // The accounts of every wallet answered only when the test says so.
  function heldAccounts() {
    const waiting: { answer: (value: unknown) => void; fail: (why: string) => void }[] = [];
    const handler: Handler = () => new Promise((answer, fail) => waiting.push({ answer, fail }));
    return { handler, waiting };
  }
  const nodeAt = (kind: string) => document.querySelector(`.react-flow__node.node-${kind}`) as HTMLElement | null;
  const flow = () => document.querySelector(".react-flow") as HTMLElement;

  it("shows the boxes and wallets at their stored places while the accounts are read, a view only and never stored", async () => {
    const accounts = heldAccounts();
    const bridge = renderPage(backEnd({ load_topology_config: () => ({ places: PLACES }), get_accounts_of_every_wallet: accounts.handler }));
    await waitFor(() => expect(nodeAt("wallet")?.style.transform).toBe("translate(7px,8px)"));
    expect(nodeAt("box")?.style.transform).toBe("translate(5px,6px)");
    expect(nodeAt("token")).toBeNull();
    expect(flow().style.pointerEvents).toBe("none");
    expect(screen.getByText("Loading topology…")).toBeInTheDocument();

    act(() => accounts.waiting[0]!.answer({ w1: [ACCOUNT] }));
    await waitFor(() => expect(nodeAt("token")?.style.transform).toBe("translate(9px,10px)"));
    expect(flow().style.pointerEvents).toBe("");
    expect(nodeAt("wallet")?.style.transform).toBe("translate(7px,8px)");
    // Nothing moved: the stored arrangement is the one shown, and nothing was written.
    expect(await writesBeforeAMove(bridge)).toEqual([]);
  });

  it.each([
    ["over a stored arrangement, the first at once and the rest once the boxes and wallets are shown", { places: PLACES }, 1],
    ["on a first visit, every one once the first view is drawn from the counts", null, 0],
  ])("asks for the accounts' windows %s", async (_name, stored, asked) => {
    let walletsCome = () => {};
    const wallets = new Promise<(typeof WALLET)[]>((resolve) => (walletsCome = () => resolve([WALLET])));
    // A first window that is full, so that more are read after it.
    const full = { w1: Array.from({ length: ACCOUNTS_PER_READ }, (_, i) => ({ ...ACCOUNT, address: `acc${i + 1}` })) };
    const bridge = renderPage(
      backEnd({
        load_topology_config: () => stored,
        wallet_list_with_box: () => wallets,
        get_accounts_of_every_wallet: (args) => (Number(args.offset) === 0 ? full : {}),
      }),
    );
    const windowsAsked = () => bridge.callsOf("get_accounts_of_every_wallet").length;
    await waitFor(() => expect(bridge.callsOf("load_topology_config")).toHaveLength(1));
    // The box alone is stored and read: its frame is drawn while the wallets are still read.
    await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
    await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
    expect(windowsAsked()).toBe(asked);
    act(() => walletsCome());
    await waitFor(() => expect(nodeAt("wallet")).not.toBeNull());
    await waitFor(() => expect(windowsAsked()).toBeGreaterThan(1));
    // The page stores the graph it made after its frame: sent after the test, that write went to
    // the next test's back end.
    await waitFor(() => expect(bridge.callsOf("save_topology_config").length).toBeGreaterThan(0));
  });

  it("draws a first visit's view from the counts and the accounts in view while the rest are read, and stores only the whole graph", async () => {
    const accounts = heldAccounts();
    const bridge = renderPage(backEnd({ get_accounts_of_every_wallet: accounts.handler }));
    await waitFor(() => expect(accounts.waiting).toHaveLength(1));
    await waitFor(() => expect(nodeAt("token")).not.toBeNull());
    expect(bridge.callsOf("get_accounts")).toEqual([{ walletId: "w1", filter: "all", offset: 0, limit: 1 }]);
    expect(flow().style.pointerEvents).toBe("none");
    // A write of the view shown would have been sent after its frame.
    await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
    expect(bridge.callsOf("save_topology_config")).toEqual([]);
    act(() => accounts.waiting[0]!.answer({ w1: [ACCOUNT] }));
    await waitFor(() => expect(bridge.callsOf("save_topology_config")).toHaveLength(1));
    expect(savedIds(bridge.callsOf("save_topology_config")[0]!)).toEqual(["box:b1", "ta:acc1", "wallet:w1"]);
  });

  it.each([
    ["the accounts cannot be counted", { count_accounts_of_every_wallet: () => Promise.reject("disk I/O error") }],
    ["they changed since they were counted", { get_accounts: () => [] }],
  ])("lays a first visit out once the accounts are read when %s, and stores it whole", async (_name, over) => {
    const accounts = heldAccounts();
    const bridge = renderPage(backEnd({ ...over, get_accounts_of_every_wallet: accounts.handler }));
    await waitFor(() => expect(accounts.waiting).toHaveLength(1));
    await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
    expect(document.querySelectorAll(".react-flow__node")).toHaveLength(0);
    act(() => accounts.waiting[0]!.answer({ w1: [ACCOUNT] }));
    await waitFor(() => expect(nodeAt("token")).not.toBeNull());
    await waitFor(() => expect(bridge.callsOf("save_topology_config")).toHaveLength(1));
    expect(savedIds(bridge.callsOf("save_topology_config")[0]!)).toEqual(["box:b1", "ta:acc1", "wallet:w1"]);
  });

  it.each([
    ["its whole graph is drawn", false],
    ["its read failed", true],
  ])("holds the work that waits for a quiet window until %s", async (_name, fails) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const accounts = heldAccounts();
      const before = { ...firstLoads };
      renderPage(backEnd({ load_topology_config: () => ({ places: PLACES }), get_accounts_of_every_wallet: accounts.handler }));
      await waitFor(() => expect(nodeAt("wallet")).not.toBeNull());
      expect(firstLoads.begun - before.begun).toBe(1);
      // The early graph is shown while the accounts are read: the load is still under way.
      await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
      expect(firstLoads.ended).toBe(before.ended);
      act(() => (fails ? accounts.waiting[0]!.fail("disk I/O error") : accounts.waiting[0]!.answer({ w1: [ACCOUNT] })));
      await waitFor(() => expect(firstLoads.ended - before.ended).toBe(1));
      if (!fails) expect(nodeAt("token")).not.toBeNull();
    } finally {
      warn.mockRestore();
    }
  });

  it("shows again the graph it had when a refresh fails after showing its boxes and wallets, and stores nothing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const accounts = heldAccounts();
      const bridge = renderPage(backEnd({ load_topology_config: () => ({ places: PLACES }), get_accounts_of_every_wallet: accounts.handler }));
      await waitFor(() => expect(accounts.waiting).toHaveLength(1));
      act(() => accounts.waiting[0]!.answer({ w1: [ACCOUNT] }));
      await waitFor(() => expect(nodeAt("token")).not.toBeNull());

      act(() => broadcastRefresh(RefreshScope.TOPOLOGY));
      await waitFor(() => expect(accounts.waiting).toHaveLength(2));
      await waitFor(() => expect(flow().style.pointerEvents).toBe("none"));
      expect(nodeAt("token")).toBeNull();
      // A write of the view shown would have been sent after its frame.
      await act(() => new Promise<void>((resolve) => afterNextPaint(resolve)));
      act(() => accounts.waiting[1]!.fail("This App hasn't been unsealed yet. ??????"));
      await waitFor(() => expect(nodeAt("token")?.style.transform).toBe("translate(9px,10px)"));
      expect(warn).toHaveBeenCalled();
      expect(await writesBeforeAMove(bridge)).toEqual([]);
    } finally {
      warn.mockRestore();
    }
  });

  it("stays empty and stores nothing when another read fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bridge = renderPage(backEnd({ load_topology_config: () => Promise.reject("This App hasn't been unsealed yet. ??????") }));
    await waitFor(() => expect(warn).toHaveBeenCalled());
    expect(document.querySelectorAll(".react-flow__node")).toHaveLength(0);
    expect(bridge.callsOf("save_topology_config")).toEqual([]);
    warn.mockRestore();
  });

  it.each(["account-transfer-progress", "mint-create-progress", "mint-more-progress"])(
    "re-reads the balances 250 ms after %s reports done, once for events close together",
    async (event) => {
      const bridge = renderPage(backEnd());
      await waitFor(() => expect(bridge.listenerCount(event)).toBe(1));
      const reads = bridge.callsOf("get_accounts_of_every_wallet").length;
      vi.useFakeTimers();
      try {
        act(() => {
          bridge.emit(event, "starting");
          bridge.emit(event, "done");
          bridge.emit("account-transfer-progress", "done");
        });
        await act(async () => {
          await vi.advanceTimersByTimeAsync(249);
        });
        expect(bridge.callsOf("get_accounts_of_every_wallet").length).toBe(reads);
        await act(async () => {
          await vi.advanceTimersByTimeAsync(1);
        });
        expect(bridge.callsOf("get_accounts_of_every_wallet")).toHaveLength(reads + 1);
      } finally {
        vi.useRealTimers();
      }
    },
  );
});
