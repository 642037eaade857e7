// Session commands: opening or creating the database, logging out, the RPC endpoint's status.
// Failures reject with the back end's text.
import { invoke, type Cluster, type RpcStatus } from "../shell/commands";

/** Opens the database with the key as given (the login form trims it). */
export async function unsealDatabase(encryptionKey: string): Promise<void> {
  await invoke("unseal_database_with_encryption_key", { encryptionKey });
}

/** Creates the database at the path the store names, for `cluster`'s endpoint. */
export async function createDatabase(encryptionKey: string, cluster: Cluster): Promise<void> {
  await invoke("db_init_with_encryption_key_cmd", { encryptionKey, cluster });
}

export async function logout(): Promise<void> {
  await invoke("logout");
}

export function getRpcStatus(): Promise<RpcStatus> {
  return invoke("rpc_status_cmd");
}
