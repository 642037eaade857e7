// The typed command map: every command and plugin operation the page calls, with the shape of
// its arguments and the decoder that narrows its answer.
import { rawEmit, rawInvoke, rawListen } from "./bridge";
import {
  anything,
  bool,
  DecodeError,
  isRecord,
  nothing,
  numberOrNull,
  orNull,
  record,
  text,
  textOrNull,
  type Decoder,
} from "./decode";

export type Cluster = "mainnet" | "testnet" | "devnet";

export interface RpcStatus {
  url: string;
  cluster: string;
  ok: boolean;
  latency_ms: number | null;
  last_error: string | null;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string | null;
  date: string | null;
  body: string | null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: false;
  directory?: false;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

type NoArgs = Record<string, never>;

export interface Commands {
  unseal_database_with_encryption_key: { args: { encryptionKey: string }; answer: null };
  db_init_with_encryption_key_cmd: {
    args: { encryptionKey: string; cluster: Cluster };
    answer: null;
  };
  logout: { args: NoArgs; answer: null };
  rpc_status_cmd: { args: NoArgs; answer: RpcStatus };
  wallet_sync_all_sol_balances: { args: NoArgs; answer: null };
  sync_all_accounts: { args: NoArgs; answer: null };

  "plugin:app|version": { args: NoArgs; answer: string };
  "plugin:store|load": { args: { path: string }; answer: number };
  "plugin:store|get": { args: { rid: number; key: string }; answer: unknown };
  "plugin:store|set": { args: { rid: number; key: string; value: unknown }; answer: null };
  "plugin:store|save": { args: { rid: number }; answer: null };
  "plugin:store|delete": { args: { rid: number; key: string }; answer: boolean };
  "plugin:dialog|open": { args: OpenDialogOptions; answer: string | null };
  "plugin:dialog|save": { args: SaveDialogOptions; answer: string | null };
  "plugin:window|minimize": { args: NoArgs; answer: null };
  "plugin:window|toggle_maximize": { args: NoArgs; answer: null };
  "plugin:window|close": { args: NoArgs; answer: null };
  "plugin:window|start_dragging": { args: NoArgs; answer: null };
  "plugin:webview|set_webview_zoom": { args: { value: number }; answer: null };
  "plugin:updater|check": { args: NoArgs; answer: UpdateInfo | null };
  "plugin:updater|download_and_install": { args: NoArgs; answer: null };
  "plugin:process|restart": { args: NoArgs; answer: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];

const rpcStatus = record<RpcStatus>({
  url: (v) => textOrNull(v) ?? "",
  cluster: (v) => textOrNull(v) ?? "unknown",
  ok: bool,
  latency_ms: numberOrNull,
  last_error: textOrNull,
});

const updateInfo = record<UpdateInfo>({
  version: text,
  currentVersion: textOrNull,
  date: textOrNull,
  body: textOrNull,
});

const answers: { [K in CommandName]: Decoder<CommandAnswer<K>> } = {
  unseal_database_with_encryption_key: nothing,
  db_init_with_encryption_key_cmd: nothing,
  logout: nothing,
  rpc_status_cmd: rpcStatus,
  wallet_sync_all_sol_balances: nothing,
  sync_all_accounts: nothing,
  "plugin:app|version": text,
  "plugin:store|load": (v) => {
    if (typeof v !== "number" || !Number.isInteger(v)) throw new DecodeError("expected a resource id");
    return v;
  },
  "plugin:store|get": anything,
  "plugin:store|set": nothing,
  "plugin:store|save": nothing,
  "plugin:store|delete": bool,
  "plugin:dialog|open": textOrNull,
  "plugin:dialog|save": textOrNull,
  "plugin:window|minimize": nothing,
  "plugin:window|toggle_maximize": nothing,
  "plugin:window|close": nothing,
  "plugin:window|start_dragging": nothing,
  "plugin:webview|set_webview_zoom": nothing,
  "plugin:updater|check": orNull(updateInfo),
  "plugin:updater|download_and_install": nothing,
  "plugin:process|restart": nothing,
};

type ArgList<K extends CommandName> = NoArgs extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Invokes one command. Rejects with the back end's error text (a string) or, when the answer
 * has an unexpected shape, with an Error naming the command but never echoing the answer,
 * which may hold key material.
 */
export async function invoke<K extends CommandName>(
  cmd: K,
  ...args: ArgList<K>
): Promise<CommandAnswer<K>> {
  const answer = await rawInvoke(cmd, args[0] ?? {});
  try {
    return answers[cmd](answer);
  } catch (e) {
    const why = e instanceof DecodeError ? `: ${e.message}` : "";
    throw new Error(`Unexpected answer of ${cmd}${why}`, { cause: e });
  }
}

// ---- events ---------------------------------------------------------------------------------

export interface RefreshPayload {
  scope: string;
}

/** A stage text ("starting", "done", "error") or, for some commands, an object. */
export type ProgressPayload = string | Record<string, unknown>;

export interface UpdaterProgress {
  downloaded: number;
  contentLength: number | null;
}

export interface Events {
  "pelmor:refresh": RefreshPayload;
  "updater://progress": UpdaterProgress;
  "sol-transfer-progress": ProgressPayload;
  "account-transfer-progress": ProgressPayload;
  "account-freeze-progress": ProgressPayload;
  "account-create-progress": ProgressPayload;
  "mint-create-progress": ProgressPayload;
  "mint-more-progress": ProgressPayload;
  "seed-import-progress": ProgressPayload;
}

export type EventName = keyof Events;

const progress: Decoder<ProgressPayload> = (v) => {
  if (typeof v === "string" || isRecord(v)) return v;
  throw new DecodeError("expected a stage");
};

const payloads: { [E in EventName]: Decoder<Events[E]> } = {
  "pelmor:refresh": record<RefreshPayload>({ scope: text }),
  "updater://progress": record<UpdaterProgress>({
    downloaded: (v) => numberOrNull(v) ?? 0,
    contentLength: numberOrNull,
  }),
  "sol-transfer-progress": progress,
  "account-transfer-progress": progress,
  "account-freeze-progress": progress,
  "account-create-progress": progress,
  "mint-create-progress": progress,
  "mint-more-progress": progress,
  "seed-import-progress": progress,
};

/**
 * Subscribes to one event; answers the function that ends the subscription. A payload of the
 * wrong shape (or none) is dropped rather than handed on half-read.
 */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<() => void> {
  return rawListen(event, (raw) => {
    let payload: Events[E];
    try {
      payload = payloads[event](raw);
    } catch {
      return;
    }
    handler(payload);
  });
}

export function emit<E extends EventName>(event: E, payload: Events[E]): Promise<void> {
  return rawEmit(event, payload);
}
