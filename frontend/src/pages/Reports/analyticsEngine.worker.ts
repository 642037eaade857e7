// The analytics engine's worker. As soon as it starts it fetches both WebAssembly modules: it
// hands the viewer's module to the window, and compiles the engine's module while it streams in,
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

// The viewer's module comes first: the window initialises the viewer while the engine's module
// streams in and compiles (the window needs both before it starts the engine).
const viewer = unzipped(CLIENT_WASM).then((response) => response.arrayBuffer());
viewer.then((bytes) => tell({ viewer: bytes }, [bytes]), failed);
viewer.then(
  () =>
    unzipped(SERVER_WASM)
      .then((response) => WebAssembly.compileStreaming(response))
      .then((server) => tell({ server }), failed),
  // Told above.
  () => {},
);
