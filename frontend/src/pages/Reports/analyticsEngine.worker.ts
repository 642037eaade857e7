// The analytics engine's worker. As soon as it starts it fetches both WebAssembly modules: it
// compiles the engine's module while it streams in, and hands the viewer's module to the window,
// so that neither step holds the window's thread. The engine itself is the library's own worker
// script, which takes the compiled module from the window when the library starts it here.
import "@finos/perspective/dist/cdn/perspective-server.worker.js";
import SERVER_WASM from "@finos/perspective/dist/wasm/perspective-server.wasm?unpacked";
import CLIENT_WASM from "@finos/perspective-viewer/dist/wasm/perspective-viewer.wasm?stored";
import type { WorkerNews } from "./engineStart";
import { acceptCompiledModules } from "./instantiateModule";

acceptCompiledModules();

// Both modules are stored gzip-compressed (vite/unpackedWasm.ts).
async function unzipped(url: string): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok || response.body === null) throw new Error(`${url}: HTTP ${response.status}`);
  const body = response.body.pipeThrough(new DecompressionStream("gzip"));
  return new Response(body, { headers: { "Content-Type": "application/wasm" } });
}

const tell = (news: WorkerNews, transfer: Transferable[] = []) => self.postMessage(news, { transfer });
const failed = (e: unknown) => tell({ failure: String(e) });

unzipped(CLIENT_WASM)
  .then((response) => response.arrayBuffer())
  .then((viewer) => tell({ viewer }, [viewer]), failed);
unzipped(SERVER_WASM)
  .then((response) => WebAssembly.compileStreaming(response))
  .then((server) => tell({ server }), failed);
