import { act, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type Handler } from "../../test/fakeBridge";
import { testI18n } from "../../test/i18n";
import { renderWithProviders } from "../../test/render";
import { TopologyPage } from "./TopologyPage";

beforeAll(async () => {
  await testI18n();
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

const savedIds = (args: Record<string, unknown>) =>
  ((args.topology as { nodes: { id: string }[] }).nodes ?? []).map((n) => n.id).sort();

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

  it("lays a stored arrangement over one read of the accounts, their balances taken from that read", async () => {
    const stale = { ...ACCOUNT, raw_balance: 1 };
    const stored = {
      nodes: [
        { id: "box:b1", type: "box", position: { x: 5, y: 6 }, data: { kind: "box", box: BOX, label: "Main" } },
        { id: "wallet:w1", type: "wallet", position: { x: 7, y: 8 }, data: { kind: "wallet", wallet: WALLET, label: "Alice" } },
        { id: "ta:acc1", type: "tokenAccount", position: { x: 9, y: 10 }, data: { kind: "tokenAccount", account: stale, walletId: "w1", boxId: "b1" } },
      ],
      edges: [],
    };
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    await waitFor(() => expect(bridge.callsOf("save_topology_config").length).toBeGreaterThan(0));
    const saved = (bridge.callsOf("save_topology_config")[0]!.topology as { nodes: { id: string; position: unknown; data: { account?: { raw_balance: number } } }[] }).nodes;
    const token = saved.find((n) => n.id === "ta:acc1")!;
    expect(token.position).toEqual({ x: 9, y: 10 });
    expect(token.data.account!.raw_balance).toBe(100);
    expect(bridge.callsOf("get_accounts_of_every_wallet")).toHaveLength(1);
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
        : {
            nodes: [{ id: "box:b1", type: "box", position: { x: 5, y: 6 }, data: { kind: "box", box: BOX, label: "Main" } }],
            edges: [],
            viewport: storedView,
          };
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    await waitFor(() => expect(bridge.callsOf("save_topology_config").length).toBeGreaterThan(0));
    if (storedView !== null) {
      await waitFor(() =>
        expect((document.querySelector(".react-flow__viewport") as HTMLElement).style.transform).toBe(
          `translate(${storedView.x}px,${storedView.y}px) scale(${storedView.zoom})`,
        ),
      );
    }
    // The library's report of the opening move comes a task after it.
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    for (const call of bridge.callsOf("save_topology_config")) {
      expect((call.topology as { viewport?: unknown }).viewport).toEqual(savedView);
    }
  });

  it("stores a later move back to the opening view as the user's", async () => {
    const storedView = { x: 12, y: 34, zoom: 1 };
    const stored = {
      nodes: [{ id: "box:b1", type: "box", position: { x: 5, y: 6 }, data: { kind: "box", box: BOX, label: "Main" } }],
      edges: [],
      viewport: storedView,
    };
    const bridge = renderPage(backEnd({ load_topology_config: () => stored }));
    const viewportElement = () => document.querySelector(".react-flow__viewport") as HTMLElement | null;
    await waitFor(() => expect(viewportElement()?.style.transform).toBe("translate(12px,34px) scale(1)"));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    const lastSaved = () => {
      const calls = bridge.callsOf("save_topology_config");
      return (calls[calls.length - 1]?.topology as { viewport?: { zoom: number } } | undefined)?.viewport;
    };
    const control = (name: string) => document.querySelector(`.react-flow__controls-${name}`) as HTMLElement;
    act(() => control("zoomin").click());
    await waitFor(() => expect(lastSaved()?.zoom).toBeGreaterThan(1));
    act(() => control("zoomout").click());
    await waitFor(() => expect(lastSaved()?.zoom).toBeCloseTo(1));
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
        expect(bridge.callsOf("get_accounts_of_every_wallet")).toEqual([...Array(reads + 1)].map(() => ({})));
      } finally {
        vi.useRealTimers();
      }
    },
  );
});
