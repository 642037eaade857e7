import { invoke } from "../shell/commands";

/** Stores the topology view's snapshot; null clears it so the view lays its graph out afresh. */
export async function saveTopologySnapshot(snapshot: unknown): Promise<void> {
  await invoke("save_topology_config", { topology: snapshot });
}
