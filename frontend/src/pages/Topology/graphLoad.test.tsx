import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { MintWithSupply } from "../../shell/commands";
import { installFakeBridge, type Handler } from "../../test/fakeBridge";
import { TestProviders } from "../../test/render";
import type { TokenAccountGraphNode } from "./graph";
import { useGraphLoad } from "./graphLoad";
import { useGraphView } from "./graphView";

const BOX = { id: "b1", title: "Main", description: "" };
const WALLET = { id: "w1", box_id: "b1", box_title: "Main", title: "Alice", public_key: "pk", key_scheme: "solana_ed25519" };
const ACCOUNT = {
  owner: "pk", address: "acc1", mint: "m1", token_symbol: "PLM", balance: 1, raw_balance: 100, decimals: 2, is_frozen: false, program: "classic",
};
const MINT: MintWithSupply = {
  id: "mint-1", symbol: "PLM", address: "m1", decimals: 2, supply: 5000, supply_error: null, chain_decimals: 2,
};

function renderLoad(mints: Handler) {
  const bridge = installFakeBridge({
    load_topology_config: () => null,
    save_topology_config: () => null,
    wallet_box_list: () => [BOX],
    wallet_list_with_box: () => [WALLET],
    get_accounts_of_every_wallet: () => ({ w1: [ACCOUNT] }),
    count_accounts_of_every_wallet: () => ({ w1: 1 }),
    get_accounts: () => [ACCOUNT],
    mints_load_with_supply: mints,
  });
  const { result } = renderHook(() => useGraphLoad(useGraphView()), { wrapper: TestProviders });
  const token = () => result.current.nodes.find((n): n is TokenAccountGraphNode => n.type === "tokenAccount");
  return { bridge, result, token };
}

describe("the topology's load", () => {
  it("draws the stored records while the mints' supplies are still read, and lays the mints in when they come", async () => {
    let answer: (mints: MintWithSupply[]) => void = () => {};
    const { bridge, result, token } = renderLoad(() => new Promise((resolve) => (answer = resolve)));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(token()?.data.account).toMatchObject({ address: "acc1", raw_balance: 100 });
    expect(token()?.data.mint).toBeUndefined();
    expect(bridge.callsOf("mints_load_with_supply")).toEqual([{}]);

    const position = token()?.position;
    act(() => answer([MINT]));
    await waitFor(() => expect(token()?.data.mint).toEqual(MINT));
    expect(token()?.position).toBe(position);
  });

  it("keeps the graph when the mint list fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const { result, token } = renderLoad(() => Promise.reject("This App hasn't been unsealed yet. ??????"));
      await waitFor(() => expect(result.current.loading).toBe(false));
      expect(token()?.data.account).toMatchObject({ address: "acc1", raw_balance: 100 });
      expect(warn).not.toHaveBeenCalled();
    } finally {
      warn.mockRestore();
    }
  });
});
