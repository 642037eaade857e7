// The analytics engine and viewer, started once per page script: ahead of the page when the
// logged-in frame is idle (./warmUp.ts), else by the page itself. Both WebAssembly modules and
// the engine's worker script are files of the embedded front end: nothing is fetched from
// elsewhere, and the workers are module workers from the app's own origin (the library's
// default worker is built from a blob, which the content-security policy does not admit).
import perspective from "@finos/perspective";
import perspectiveViewer from "@finos/perspective-viewer";
import "@finos/perspective-viewer-datagrid";
import SERVER_WASM from "@finos/perspective/dist/wasm/perspective-server.wasm?url";
import ENGINE_WORKER from "@finos/perspective/dist/cdn/perspective-server.worker.js?url";
import CLIENT_WASM from "@finos/perspective-viewer/dist/wasm/perspective-viewer.wasm?url";
import type { TransactionRecord } from "../../shell/commands";
import { withTimeout } from "./withTimeout";

export type EngineClient = Awaited<ReturnType<typeof perspective.worker>>;
export type EngineTable = Awaited<ReturnType<EngineClient["table"]>>;

export const BOOTSTRAP_TIMEOUT_MS = 15_000;
export const VIEWER_DEFINED_TIMEOUT_MS = 5_000;
export const WORKER_TIMEOUT_MS = 10_000;

async function fetchModule(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

/** The module packed in `bytes`, unpacked by a worker; fails when no worker could do it. */
function unpackInWorker(bytes: ArrayBuffer): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./wasmUnpack.worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<{ unpacked?: ArrayBuffer; failure?: string }>) => {
      worker.terminate();
      const { unpacked, failure } = event.data;
      if (unpacked instanceof ArrayBuffer) resolve(unpacked);
      else reject(new Error(`[perspective] unpack: ${failure ?? "no answer"}`));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(`[perspective] unpack: ${event.message}`));
    };
    // A copy goes: the original stays here for the library's own unpacking should this fail.
    const copy = bytes.slice(0);
    worker.postMessage(copy, [copy]);
  });
}

async function start(): Promise<void> {
  const [server, client] = await Promise.all([fetchModule(SERVER_WASM), fetchModule(CLIENT_WASM)]);
  // The engine's module is the one that is slow to unpack; the viewer's (a fifth of it) is
  // unpacked by the library, which offers no way to skip that step for it.
  const unpacked = await unpackInWorker(server).catch(() => null);
  if (unpacked === null) perspective.init_server(server);
  else perspective.init_server(unpacked, /*disable_stage_0=*/ true);
  await perspectiveViewer.init_client(client);
}

let startup: Promise<void> | null = null;

/**
 * Starts the engine once; every call waits at most 15 s, while the start-up itself goes on. A
 * start that failed is tried again by the next call.
 */
export function bootstrapAnalytics(): Promise<void> {
  if (startup === null) {
    const started = start();
    startup = started;
    started.catch(() => {
      if (startup === started) startup = null;
    });
  }
  return withTimeout(startup, BOOTSTRAP_TIMEOUT_MS, "[perspective] bootstrap");
}

export function whenViewerDefined(): Promise<unknown> {
  return withTimeout(
    customElements.whenDefined("perspective-viewer"),
    VIEWER_DEFINED_TIMEOUT_MS,
    "[perspective] customElements.whenDefined(perspective-viewer)",
  );
}

// One worker for the page script: each visit makes its own table in it and deletes it on
// leaving, so visits do not pile up workers. A start that failed is tried again next visit.
let client: Promise<EngineClient> | null = null;

export function engineWorker(): Promise<EngineClient> {
  if (client === null) {
    const started = perspective.worker(Promise.resolve(new Worker(ENGINE_WORKER, { type: "module" })));
    client = started;
    started.catch(() => {
      if (client === started) client = null;
    });
  }
  return withTimeout(client, WORKER_TIMEOUT_MS, "[perspective] perspective.worker()");
}

/**
 * Starts the engine and its worker ahead of the page. Nothing is reported: a failed start is
 * forgotten, and the page starts the engine itself.
 */
export async function warmEngine(): Promise<void> {
  try {
    await bootstrapAnalytics();
    await engineWorker();
  } catch {
    // The page's own start reports what went wrong.
  }
}

// The column types of an empty log: the engine cannot infer them from no rows.
const EMPTY_SCHEMA = {
  tx_id: "string",
  watched_address: "string",
  mint: "string",
  symbol: "string",
  network: "string",
  direction: "string",
  status: "string",
  amount: "integer",
  network_fee: "integer",
  provider_fee: "integer",
  native_fee_symbol: "string",
  token_decimals: "integer",
  from_address: "string",
  to_address: "string",
  timestamp: "integer",
  created_at: "integer",
  slot: "integer",
  confirmations: "integer",
  block_height: "integer",
  internal: "boolean",
  raw_data: "string",
  note: "string",
  cluster: "string",
} as const;

/** An engine table of copies of the records, its column types taken from the values. */
export function makeTable(engine: EngineClient, records: TransactionRecord[]): Promise<EngineTable> {
  if (records.length === 0) return engine.table(EMPTY_SCHEMA as unknown as Record<string, unknown[]>);
  return engine.table(records.map((r) => ({ ...r })));
}

export const VIEW_CONFIG = {
  plugin: "datagrid",
  group_by: ["symbol", "direction", "status"],
  columns: [
    "amount",
    "network_fee",
    "provider_fee",
    "native_fee_symbol",
    "token_decimals",
    "cluster",
    "internal",
    "watched_address",
    "tx_id",
  ],
  aggregates: { tx_id: "count", amount: "sum", network_fee: "sum", provider_fee: "sum" },
  sort: [["amount", "desc"]],
};
