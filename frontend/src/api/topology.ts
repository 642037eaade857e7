// Topology commands: the stored snapshot. The graph's boxes, wallets, accounts and mints are read
// with their own domains' functions.
import { invoke } from "../shell/commands";

/** Stores the topology view's snapshot; null clears it so the view lays its graph out afresh. */
export async function saveTopologySnapshot(snapshot: unknown): Promise<void> {
  await invoke("save_topology_config", { topology: snapshot });
}

/** The stored snapshot as it was saved, or null when there is none. */
export function loadTopologySnapshot(): Promise<unknown> {
  return invoke("load_topology_config");
}
