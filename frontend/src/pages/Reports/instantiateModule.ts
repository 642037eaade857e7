// The library's engine worker instantiates its module with `WebAssembly.instantiate` and reads
// `instance` off the answer, the shape that instantiating bytes gives; instantiating a compiled
// module answers the instance itself, although the library's window side hands the worker a
// compiled module when it was given one. Answering a compiled module in the bytes' shape lets the
// worker start from a module compiled while it was fetched. Not needed once the library's worker
// reads both shapes.
type Instantiate = (source: BufferSource | WebAssembly.Module, imports?: WebAssembly.Imports) => Promise<unknown>;

export function acceptCompiledModules(scope: { WebAssembly: typeof WebAssembly } = globalThis): void {
  const wasm = scope.WebAssembly;
  const instantiate = wasm.instantiate.bind(wasm) as Instantiate;
  const both: Instantiate = async (source, imports) => {
    if (!(source instanceof wasm.Module)) return instantiate(source, imports);
    return { module: source, instance: await instantiate(source, imports) };
  };
  wasm.instantiate = both as typeof wasm.instantiate;
}
