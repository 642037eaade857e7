// The analytics engine's worker. As soon as it starts it fetches both WebAssembly modules and
// unpacks them (the build stored them gzip-compressed, which the web view unpacks natively, in
// milliseconds where the library's own unpacking took the better part of a second), then hands
// them to the window. The engine itself is the library's own worker script, which takes its
// module from the window when the library starts it here.
import "@finos/perspective/dist/cdn/perspective-server.worker.js";
import SERVER_WASM from "@finos/perspective/dist/wasm/perspective-server.wasm?unpacked";
import CLIENT_WASM from "@finos/perspective-viewer/dist/wasm/perspective-viewer.wasm?stored";
import type { WorkerNews } from "./engineStart";

// Both modules are stored gzip-compressed (vite/unpackedWasm.ts).
async function unzipped(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok || response.body === null) throw new Error(`${url}: HTTP ${response.status}`);
  return new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
}

const tell = (news: WorkerNews, transfer: Transferable[] = []) => self.postMessage(news, { transfer });
const failed = (e: unknown) => tell({ failure: String(e) });

// The viewer's module comes first: the window initialises the viewer while the engine's module
// streams in (the window needs both before it starts the engine).
const viewer = unzipped(CLIENT_WASM);
viewer.then((bytes) => tell({ viewer: bytes }, [bytes]), failed);
viewer.then(
  () => unzipped(SERVER_WASM).then((server) => tell({ server }, [server]), failed),
  // Told above.
  () => {},
);
