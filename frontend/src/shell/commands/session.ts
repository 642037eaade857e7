// Session commands: the database's opening and creation, logout, the RPC endpoint's status.
import { bool, nothing, numberOrNull, record, textOrNull } from "../decode";
import type { AnswerDecoders, NoArgs } from "./contract";

export type Cluster = "mainnet" | "testnet" | "devnet";

export interface RpcStatus {
  url: string;
  cluster: string;
  ok: boolean;
  latency_ms: number | null;
  last_error: string | null;
}

export interface SessionCommands {
  unseal_database_with_encryption_key: { args: { encryptionKey: string }; answer: null };
  db_init_with_encryption_key_cmd: {
    args: { encryptionKey: string; cluster: Cluster };
    answer: null;
  };
  logout: { args: NoArgs; answer: null };
  rpc_status_cmd: { args: NoArgs; answer: RpcStatus };
}

export const sessionAnswers: AnswerDecoders<SessionCommands> = {
  unseal_database_with_encryption_key: nothing,
  db_init_with_encryption_key_cmd: nothing,
  logout: nothing,
  rpc_status_cmd: record<RpcStatus>({
    url: (v) => textOrNull(v) ?? "",
    cluster: (v) => textOrNull(v) ?? "unknown",
    ok: bool,
    latency_ms: numberOrNull,
    last_error: textOrNull,
  }),
};
