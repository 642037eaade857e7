import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { unpackModule } from "./wasmUnpack";

const require = createRequire(import.meta.url);
const file = (name: string) => {
  const bytes = readFileSync(require.resolve(name));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
};

describe("unpackModule", () => {
  // The engine's and the viewer's files as the libraries ship them.
  it.each([
    ["engine", "@finos/perspective/dist/wasm/perspective-server.wasm", "env"],
    ["viewer", "@finos/perspective-viewer/dist/wasm/perspective-viewer.wasm", "wbg"],
  ])("unpacks the %s module the library ships packed, and leaves an unpacked one as it is", async (_, name, importModule) => {
    const packed = file(name);
    const packer = await WebAssembly.compile(packed);
    const [length] = WebAssembly.Module.customSections(packer, "psp-len");

    const unpacked = await unpackModule(packed);

    expect(unpacked.byteLength).toBe(new DataView(length!).getUint32(0, true));
    const module = await WebAssembly.compile(unpacked);
    expect(WebAssembly.Module.imports(module).map((i) => i.module)).toContain(importModule);
    expect(WebAssembly.Module.imports(packer)).toEqual([]);
    // A module that is not packed is answered as it is.
    expect(await unpackModule(unpacked)).toBe(unpacked);
  }, 30_000);
});
