/** What the analytics engine's worker (./analyticsEngine.worker.ts) tells the window, besides the library's own messages. */
export type WorkerNews = { viewer: ArrayBuffer } | { server: WebAssembly.Module } | { failure: string };
