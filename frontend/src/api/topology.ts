// Topology commands: the stored snapshot and the reads of one graph load. Accounts and mints are
// read with the accounts' own functions.
import { invoke } from "../shell/commands";
import { getAccountsOfEveryWallet } from "./accounts";

/** Stores the topology view's snapshot; null clears it so the view lays its graph out afresh. */
export async function saveTopologySnapshot(snapshot: unknown): Promise<void> {
  await invoke("save_topology_config", { topology: snapshot });
}

/** The stored snapshot as it was saved, or null when there is none. */
export function loadTopologySnapshot(): Promise<unknown> {
  return invoke("load_topology_config");
}

/** Every token account of every wallet, whatever its mint, by wallet id. */
export const getTokenAccountsOfEveryWallet = getAccountsOfEveryWallet;

/** The mint list, each mint with its raw on-chain supply. */
export { listMintsWithSupply as loadMintsWithSupply } from "./accounts";
