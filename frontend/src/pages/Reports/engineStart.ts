// The analytics engine's worker (./analyticsEngine.worker.ts) and what it hands the window: the
// viewer's module and the engine's module. Kept apart from the engine's own code so that a visit
// that looks likely starts the worker while that code is still loading (./warmUp.ts).

/** What the worker tells the window, besides the library's own messages. */
export type WorkerNews = { viewer: ArrayBuffer } | { server: ArrayBuffer } | { failure: string };

export interface EngineStart {
  worker: Worker;
  // The viewer's module, fetched and unpacked by the worker.
  viewer: Promise<ArrayBuffer>;
  // The engine's module, fetched and unpacked by the worker, for the library to start the engine with.
  server: Promise<ArrayBuffer>;
}

interface Pending<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(e: Error): void;
}

function pending<T>(): Pending<T> {
  let resolve: (value: T) => void = () => {};
  let reject: (e: Error) => void = () => {};
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function startWorker(): EngineStart {
  const worker = new Worker(new URL("./analyticsEngine.worker.ts", import.meta.url), { type: "module" });
  const viewer = pending<ArrayBuffer>();
  const server = pending<ArrayBuffer>();
  const failed = (e: Error) => {
    viewer.reject(e);
    server.reject(e);
  };
  // The library talks to its engine over a channel of its own: what comes on the worker itself is ours.
  worker.addEventListener("message", (event: MessageEvent<WorkerNews | null>) => {
    const news = event.data;
    if (news === null || typeof news !== "object") return;
    if ("viewer" in news) viewer.resolve(news.viewer);
    else if ("server" in news) server.resolve(news.server);
    else if ("failure" in news) failed(new Error(`[perspective] ${news.failure}`));
  });
  worker.addEventListener("error", (event) => failed(new Error(`[perspective] worker: ${event.message}`)));
  // Awaited by the engine's start; a failure before then is reported there.
  viewer.promise.catch(() => {});
  server.promise.catch(() => {});
  return { worker, viewer: viewer.promise, server: server.promise };
}

let current: EngineStart | null = null;

/** The worker of the page script, started by the first call; none where there are no workers. */
export function engineStart(): EngineStart | null {
  if (typeof Worker !== "function") return null;
  current ??= startWorker();
  return current;
}

/** Ends a start that failed, so that the next visit starts a new worker. */
export function forgetEngineStart(start: EngineStart): void {
  if (current !== start) return;
  current = null;
  start.worker.terminate();
}
