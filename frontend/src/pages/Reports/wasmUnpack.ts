// The analytics engine's WebAssembly files are packed: each is a small module that carries the
// real one compressed in a custom section and unpacks it when run. The library unpacks on the
// thread that loads it; for the engine's module (2 MB packed, 10 MB unpacked) that held the
// window's thread for most of a second, so the engine unpacks it in a worker of its own
// (./wasmUnpack.worker.ts) with the same steps.

// The sections of a packed module: the compressed module, and its length once unpacked.
const PACKED = "psp-runtime";
const UNPACKED_LENGTH = "psp-len";

interface Unpacker {
  memory: WebAssembly.Memory;
  resize(length: number): number;
  compile(length: number, unpackedLength: number): number;
}

/** The module `bytes` carries, or `bytes` themselves when they are not a packed module. */
export async function unpackModule(bytes: ArrayBuffer): Promise<ArrayBuffer> {
  const packer = await WebAssembly.compile(bytes);
  const [packed] = WebAssembly.Module.customSections(packer, PACKED);
  const [length] = WebAssembly.Module.customSections(packer, UNPACKED_LENGTH);
  if (packed === undefined || length === undefined || length.byteLength < 4) return bytes;
  const unpackedLength = new DataView(length).getUint32(0, true);
  const instance = await WebAssembly.instantiate(packer);
  const exports = instance.exports as unknown as Unpacker;
  const input = exports.resize(packed.byteLength);
  new Uint8Array(exports.memory.buffer).set(new Uint8Array(packed), input);
  const output = exports.compile(packed.byteLength, unpackedLength);
  return new Uint8Array(exports.memory.buffer).slice(output, output + unpackedLength).buffer;
}
