import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const engine = vi.hoisted(() => ({
  init_server: vi.fn(),
  worker: vi.fn(),
  init_client: vi.fn(),
}));
vi.mock("@finos/perspective", () => ({ default: { init_server: engine.init_server, worker: engine.worker } }));
vi.mock("@finos/perspective-viewer", () => ({ default: { init_client: engine.init_client } }));
vi.mock("@finos/perspective-viewer-datagrid", () => ({}));

const PACKED = new Uint8Array([1, 2, 3]).buffer;
const UNPACKED = new Uint8Array([4, 5, 6, 7]).buffer;

// Module workers as the page makes them: the unpacking worker answers as `unpackAnswer` says.
let unpackAnswer: "unpacked" | "error" = "unpacked";
const started: string[] = [];
class FakeWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message: string }) => void) | null = null;
  constructor(private readonly url: string | URL) {
    started.push(String(url));
  }
  postMessage() {
    if (!String(this.url).includes("wasmUnpack")) return;
    setTimeout(() => {
      if (unpackAnswer === "unpacked") this.onmessage?.({ data: { unpacked: UNPACKED.slice(0) } });
      else this.onerror?.({ message: "worker script failed" });
    }, 0);
  }
  terminate() {}
}

async function freshEngine() {
  vi.resetModules();
  return import("./analyticsEngine");
}

describe("analytics engine start", () => {
  beforeEach(() => {
    unpackAnswer = "unpacked";
    started.length = 0;
    engine.init_server.mockReset();
    engine.init_client.mockReset().mockResolvedValue(undefined);
    engine.worker.mockReset().mockResolvedValue({ table: vi.fn() });
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("fetch", vi.fn(async () => ({ ok: true, arrayBuffer: async () => PACKED.slice(0) })));
  });
  afterEach(() => vi.unstubAllGlobals());

  it("starts once ahead of the page, and the page uses what the warm-up started", async () => {
    const { warmEngine, bootstrapAnalytics, engineWorker } = await freshEngine();
    await warmEngine();
    const client = await engineWorker();
    await bootstrapAnalytics();
    expect(await engineWorker()).toBe(client);

    expect(engine.init_server).toHaveBeenCalledTimes(1);
    // The engine's module comes unpacked from the worker, and the library is told so.
    expect(new Uint8Array(engine.init_server.mock.calls[0]![0] as ArrayBuffer)).toEqual(new Uint8Array(UNPACKED));
    expect(engine.init_server.mock.calls[0]![1]).toBe(true);
    expect(engine.init_client).toHaveBeenCalledTimes(1);
    expect(engine.worker).toHaveBeenCalledTimes(1);
  });

  it("leaves a failed warm-up to the page, which starts the engine itself", async () => {
    engine.init_client.mockRejectedValueOnce(new Error("viewer module failed"));
    const { warmEngine, bootstrapAnalytics, engineWorker } = await freshEngine();
    await expect(warmEngine()).resolves.toBeUndefined();
    expect(engine.worker).not.toHaveBeenCalled();

    await bootstrapAnalytics();
    await engineWorker();
    expect(engine.init_client).toHaveBeenCalledTimes(2);
    expect(engine.worker).toHaveBeenCalledTimes(1);
  });

  it("lets the library unpack the engine's module when no worker could", async () => {
    unpackAnswer = "error";
    const { bootstrapAnalytics } = await freshEngine();
    await bootstrapAnalytics();
    expect(engine.init_server).toHaveBeenCalledTimes(1);
    const [bytes, unpacked] = engine.init_server.mock.calls[0]!;
    expect(new Uint8Array(bytes as ArrayBuffer)).toEqual(new Uint8Array(PACKED));
    expect(unpacked).toBeUndefined();
  });
});
