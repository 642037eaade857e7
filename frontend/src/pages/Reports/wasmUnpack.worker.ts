// Unpacks one packed WebAssembly module off the window's thread: takes its bytes, answers the
// unpacked bytes or the failure's text. Both buffers are moved, not copied.
import { unpackModule } from "./wasmUnpack";

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  unpackModule(event.data).then(
    (unpacked) => self.postMessage({ unpacked }, { transfer: [unpacked] }),
    (e: unknown) => self.postMessage({ failure: String(e) }),
  );
};
