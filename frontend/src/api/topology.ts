// Topology commands: the stored snapshot and the reads of one graph load.
import { invoke, type MintWithSupply, type TokenAccount } from "../shell/commands";

/** Stores the topology view's snapshot; null clears it so the view lays its graph out afresh. */
export async function saveTopologySnapshot(snapshot: unknown): Promise<void> {
  await invoke("save_topology_config", { topology: snapshot });
}

/** The stored snapshot as it was saved, or null when there is none. */
export function loadTopologySnapshot(): Promise<unknown> {
  return invoke("load_topology_config");
}

/** Every token account of a wallet, whatever its mint. */
export function getWalletTokenAccounts(walletId: string): Promise<TokenAccount[]> {
  return invoke("get_accounts", { walletId, filter: "all" });
}

/** The mint list, each mint with its raw on-chain supply. */
export function loadMintsWithSupply(): Promise<MintWithSupply[]> {
  return invoke("mints_load_with_supply");
}
