// The URLs of WebAssembly modules unpacked by the build (vite/unpackedWasm.ts).
declare module "*.wasm?unpacked" {
  const url: string;
  export default url;
}
declare module "*.wasm?stored" {
  const url: string;
  export default url;
}
