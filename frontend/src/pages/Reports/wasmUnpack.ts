// The analytics engine's WebAssembly files are packed as the libraries ship them: each is a small
// module that carries the real one compressed in a custom section and unpacks it when run. That
// step cost the window most of a second on every first visit (the engine's module is 2 MB packed,
// 10 MB unpacked), so the front end's build unpacks both modules once (vite/unpackedWasm.ts):
// the engine takes its module unpacked, and the viewer, whose library always runs the packed
// form's first step, takes its module in a packed form whose first step only copies it.

// The sections of a packed module: the compressed module, and its length once unpacked.
const PACKED = "psp-runtime";
const UNPACKED_LENGTH = "psp-len";

interface Unpacker {
  memory: WebAssembly.Memory;
  resize(length: number): number;
  compile(length: number, unpackedLength: number): number;
}

/**
 * The module `bytes` carries, or `bytes` themselves when they are not a packed module. These are
 * the steps the libraries take on a packed module, run on the same exports.
 */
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

function leb128(value: number): number[] {
  const out: number[] = [];
  do {
    let byte = value & 0x7f;
    value >>>= 7;
    if (value !== 0) byte |= 0x80;
    out.push(byte);
  } while (value !== 0);
  return out;
}

const utf8 = (text: string) => [...new TextEncoder().encode(text)];
const named = (name: string) => [...leb128(name.length), ...utf8(name)];

function section(id: number, content: ArrayLike<number>): Uint8Array<ArrayBuffer> {
  const head = [id, ...leb128(content.length)];
  const out = new Uint8Array(head.length + content.length);
  out.set(head);
  out.set(content, head.length);
  return out;
}

// resize(length): grows the memory to hold `length` bytes at offset 0 and answers 0;
// compile(length, unpackedLength): the bytes are already the module, so it answers 0 too.
const I32 = 0x7f;
const TYPES = [2, 0x60, 1, I32, 1, I32, 0x60, 2, I32, I32, 1, I32];
const FUNCTIONS = [2, 0, 1];
const MEMORY = [1, 0x00, 1];
const EXPORTS = [3, ...named("memory"), 0x02, 0, ...named("resize"), 0x00, 0, ...named("compile"), 0x00, 1];
// prettier-ignore
const RESIZE = [
  0, // no locals
  0x20, 0, 0x41, ...[0xff, 0xff, 0x03], 0x6a, 0x41, 16, 0x76, // (length + 65535) >> 16: pages needed
  0x3f, 0, 0x6b, 0x40, 0, 0x1a, // grow by what is missing (a negative count fails harmlessly)
  0x41, 0, 0x0b, // answer 0
];
const COMPILE = [0, 0x41, 0, 0x0b];
const CODE = [2, RESIZE.length, ...RESIZE, COMPILE.length, ...COMPILE];

/**
 * `module` in the packed form the libraries read, with a first step that copies instead of
 * unpacking: the library's own start-up then takes a few milliseconds instead of hundreds.
 */
export function storedModule(module: Uint8Array): Uint8Array<ArrayBuffer> {
  const length = new Uint8Array(4);
  new DataView(length.buffer).setUint32(0, module.byteLength, true);
  const runtimeHead = named(PACKED);
  const runtime = new Uint8Array(runtimeHead.length + module.byteLength);
  runtime.set(runtimeHead);
  runtime.set(module, runtimeHead.length);
  const parts = [
    new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]),
    section(1, TYPES),
    section(3, FUNCTIONS),
    section(5, MEMORY),
    section(7, EXPORTS),
    section(10, CODE),
    section(0, [...named(UNPACKED_LENGTH), ...length]),
    section(0, runtime),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}
