import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { analyticsView, engineRows } from "./analyticsTable";
import { SAMPLE_RECORDS } from "./transactions";

const engine = vi.hoisted(() => ({
  init_server: vi.fn(),
  worker: vi.fn(),
  init_client: vi.fn(),
}));
vi.mock("@finos/perspective", () => ({ default: { init_server: engine.init_server, worker: engine.worker } }));
vi.mock("@finos/perspective-viewer", () => ({ default: { init_client: engine.init_client } }));
vi.mock("@finos/perspective-viewer-datagrid", () => ({}));
vi.mock("./engineRehearsal", () => ({ rehearseEngine: vi.fn(async () => {}) }));

const VIEWER = new Uint8Array([4, 5, 6, 7]).buffer;
const SERVER = new Uint8Array([1, 2, 3]).buffer;

// The engine's worker as the page makes it: it tells what `news` holds once it is running.
let news: unknown[] = [];
const workers: FakeWorker[] = [];
class FakeWorker extends EventTarget {
  terminated = false;
  constructor(readonly url: string | URL) {
    super();
    workers.push(this);
    const told = news;
    setTimeout(() => {
      for (const data of told) {
        if (data instanceof Error) this.dispatchEvent(Object.assign(new Event("error"), { message: data.message }));
        else this.dispatchEvent(new MessageEvent("message", { data }));
      }
    }, 0);
  }
  postMessage() {}
  terminate() {
    this.terminated = true;
  }
}

async function freshEngine() {
  vi.resetModules();
  return import("./analyticsEngine");
}

// A test can end while the engine it started is still starting: its worker answers on a timer,
// and the viewer's start sets the viewer's sheets aside on one more. Both run before the next
// test (or the end of the file, which takes the document away).
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
afterEach(async () => {
  await nextTask();
  await nextTask();
});

describe("analytics engine start", () => {
  beforeEach(() => {
    news = [{ viewer: VIEWER }, { server: SERVER }];
    workers.length = 0;
    engine.init_server.mockReset();
    engine.init_client.mockReset().mockResolvedValue(undefined);
    engine.worker.mockReset().mockResolvedValue({ table: vi.fn() });
    vi.stubGlobal("Worker", FakeWorker);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("starts once ahead of the page, and the page uses what the warm-up started", async () => {
    const { warmEngine, bootstrapAnalytics, engineWorker } = await freshEngine();
    await warmEngine();
    const client = await engineWorker();
    await bootstrapAnalytics();
    expect(await engineWorker()).toBe(client);

    expect(workers).toHaveLength(1);
    // The viewer is initialised with the module its worker fetched; the engine is started in
    // that same worker from the module it unpacked, which the library is told needs no unpacking.
    expect(engine.init_client).toHaveBeenCalledTimes(1);
    expect(engine.init_client.mock.calls[0]![0]).toBe(VIEWER);
    expect(engine.init_server).toHaveBeenCalledTimes(1);
    expect(await engine.init_server.mock.calls[0]![0]).toBe(SERVER);
    expect(engine.init_server.mock.calls[0]![1]).toBe(true);
    expect(engine.worker).toHaveBeenCalledTimes(1);
    expect(await engine.worker.mock.calls[0]![0]).toBe(workers[0]);
  });

  it.each([
    ["the viewer's module fails", () => engine.init_client.mockRejectedValueOnce(new Error("viewer module failed")), "viewer module failed"],
    ["the worker cannot fetch a module", () => (news = [{ failure: "HTTP 404" }]), "[perspective] HTTP 404"],
    ["the worker's script fails", () => (news = [new Error("script failed")]), "[perspective] worker: script failed"],
  ])("reports a start in which %s, and the next visit starts again in a new worker", async (_, fail, text) => {
    fail();
    const { bootstrapAnalytics, engineWorker, warmEngine } = await freshEngine();
    await expect(bootstrapAnalytics()).rejects.toThrow(text);
    await expect(warmEngine()).resolves.toBeUndefined();
    expect(workers[0]!.terminated).toBe(true);

    news = [{ viewer: VIEWER }, { server: SERVER }];
    await bootstrapAnalytics();
    await engineWorker();
    expect(workers.at(-1)!.terminated).toBe(false);
    expect(await engine.worker.mock.calls.at(-1)![0]).toBe(workers.at(-1));
  });
});

describe("makeTable", () => {
  it("types the table before its rows go in, and deletes a table that refused them", async () => {
    const { makeTable } = await freshEngine();
    const rows = [{ amount: 250 }, { amount: 0.5 }];
    const table = { update: vi.fn(async () => {}), delete: vi.fn(async () => {}) };
    const client = { table: vi.fn(async () => table) };
    type Client = Parameters<typeof makeTable>[0];
    type Rows = Parameters<typeof makeTable>[1];

    await expect(makeTable(client as unknown as Client, rows as unknown as Rows)).resolves.toBe(table);
    // Whole amounts first must not make the column one of integers.
    expect(client.table.mock.calls[0]).toEqual([expect.objectContaining({ amount: "float" })]);
    expect(table.update).toHaveBeenCalledWith(rows);

    table.update.mockRejectedValueOnce(new Error("refused"));
    await expect(makeTable(client as unknown as Client, rows as unknown as Rows)).rejects.toThrow("refused");
    expect(table.delete).toHaveBeenCalledWith({ lazy: true });
  });
});

describe("rehearseViewer", () => {
  // The viewer element as the rehearsal uses it, recording what it is given and where it stood.
  const made: { holder: HTMLElement | null; loaded: unknown; config: unknown; deleted: boolean }[] = [];
  beforeAll(() => {
    customElements.define(
      "perspective-viewer",
      class extends HTMLElement {
        record = { holder: null as HTMLElement | null, loaded: null as unknown, config: null as unknown, deleted: false };
        connectedCallback() {
          this.record.holder = this.parentElement;
          made.push(this.record);
        }
        load(table: Promise<unknown>) {
          return table.then((t) => (this.record.loaded = t));
        }
        restore(config: unknown) {
          this.record.config = config;
          return Promise.resolve();
        }
        delete() {
          this.record.deleted = true;
          return Promise.resolve();
        }
      },
    );
  });
  const table = { update: vi.fn(async () => {}), delete: vi.fn(async () => {}) };
  beforeEach(() => {
    made.length = 0;
    news = [{ viewer: VIEWER }, { server: SERVER }];
    engine.init_client.mockReset().mockResolvedValue(undefined);
    table.update.mockClear();
    table.delete.mockClear();
    engine.worker.mockReset().mockResolvedValue({ table: vi.fn(async () => table) });
    vi.stubGlobal("Worker", FakeWorker);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("shows the sample rows in the page's view in one viewer out of sight, once, and leaves only the element for the page", async () => {
    const { rehearseViewer } = await freshEngine();
    const { borrowViewer } = await import("./analyticsViewer");
    const before = document.body.innerHTML;

    await Promise.all([rehearseViewer(), rehearseViewer()]);
    await rehearseViewer();

    expect(made).toHaveLength(1);
    // It stood out of sight, hidden from assistive technology.
    expect(made[0]!.holder!.getAttribute("aria-hidden")).toBe("true");
    expect(made[0]!.holder!.style.visibility).toBe("hidden");
    // It was given a table of the sample rows and the page's view of them.
    const sample = engineRows(SAMPLE_RECORDS);
    expect(made[0]!.loaded).toBe(table);
    expect(table.update).toHaveBeenCalledWith(sample.rows);
    expect(made[0]!.config).toEqual(analyticsView(sample, "light"));
    // Its table goes once nothing shows it, and the element left the document, kept for the
    // page's first visit to borrow.
    expect(table.delete).toHaveBeenCalledWith({ lazy: true });
    expect(document.body.innerHTML).toBe(before);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(made[0]!.deleted).toBe(false);
    const page = document.body.appendChild(document.createElement("div"));
    borrowViewer(page);
    page.remove();
    expect(made).toHaveLength(2);
    expect(made[1]).toBe(made[0]);
    expect(made[0]!.holder).toBe(page);
  });

  it("is skipped once a page has made a viewer of its own", async () => {
    const { rehearseViewer } = await freshEngine();
    const { borrowViewer } = await import("./analyticsViewer");
    const host = document.createElement("div");
    borrowViewer(host);

    await rehearseViewer();

    expect(made).toHaveLength(0);
    expect(table.update).not.toHaveBeenCalled();
  });
});
