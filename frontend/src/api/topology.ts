// Topology commands: the stored snapshot. The graph's boxes, wallets, accounts and mints are read
// with their own domains' functions.
import { argumentsText, invoke, invokeText } from "../shell/commands";

/** Stores the topology view's snapshot; null clears it so the view lays its graph out afresh. */
export async function saveTopologySnapshot(snapshot: unknown): Promise<void> {
  await invoke("save_topology_config", { topology: snapshot });
}

/**
 * As `saveTopologySnapshot`, with the value written to text a slice at a time: a graph of
 * thousands of nodes written at once held the window's thread for a quarter of a second.
 */
export async function saveTopologySnapshotInSlices(snapshot: unknown): Promise<void> {
  await invokeText("save_topology_config", await argumentsText("save_topology_config", { topology: snapshot }));
}

/** The stored snapshot as it was saved, or null when there is none. */
export function loadTopologySnapshot(): Promise<unknown> {
  return invoke("load_topology_config");
}
