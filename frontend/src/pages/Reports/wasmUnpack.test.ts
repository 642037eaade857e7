import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { storedModule, unpackModule } from "./wasmUnpack";

const require = createRequire(import.meta.url);
const file = (name: string) => {
  const bytes = readFileSync(require.resolve(name));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
};

// The engine's and the viewer's files as the libraries ship them.
const PACKED = [
  ["engine", "@finos/perspective/dist/wasm/perspective-server.wasm", "env"],
  ["viewer", "@finos/perspective-viewer/dist/wasm/perspective-viewer.wasm", "wbg"],
] as const;

describe("unpackModule", () => {
  it.each(PACKED)("unpacks the %s module the library ships packed, and leaves an unpacked one as it is", async (_, name, importModule) => {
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

describe("storedModule", () => {
  it.each([
    ["the viewer's module", async () => new Uint8Array(await unpackModule(file(PACKED[1][1])))],
    ["an empty module", async () => new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00])],
    // A length whose pages fill the first exactly, and one a byte past.
    ["65,536 bytes", async () => new Uint8Array(65_536).map((_, i) => i % 251)],
    ["65,537 bytes", async () => new Uint8Array(65_537).map((_, i) => i % 253)],
  ])("gives back %s byte for byte through the packed form's steps", async (_, make) => {
    const module = await make();
    const stored = storedModule(module);
    // The packed form: a module of no imports, with the packed form's exports and sections.
    const wrapper = await WebAssembly.compile(stored);
    expect(WebAssembly.Module.imports(wrapper)).toEqual([]);
    expect(WebAssembly.Module.exports(wrapper).map((e) => e.name)).toEqual(["memory", "resize", "compile"]);

    const back = new Uint8Array(await unpackModule(stored.slice().buffer));
    expect(back.byteLength).toBe(module.byteLength);
    expect(Buffer.from(back).equals(Buffer.from(module))).toBe(true);
  }, 30_000);
});
