import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onTimeClock } from "../../test/onTimeClock";

async function freshWarmUp() {
  vi.resetModules();
  return import("./warmUp");
}

// The engine's worker as the page script starts it.
const workers: string[] = [];
class FakeWorker extends EventTarget {
  constructor(url: string | URL) {
    super();
    workers.push(String(url));
  }
  terminate() {}
}

describe("warmAnalyticsWhenIdle", () => {
  beforeEach(() => {
    workers.length = 0;
    vi.stubGlobal("Worker", FakeWorker);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("starts the engine's worker at once and the engine once, at the first idle moment, however often it is asked", async () => {
    const { warmAnalyticsWhenIdle, ViewerRehearsal } = await freshWarmUp();
    const idle: (() => void)[] = [];
    const order: string[] = [];
    let defined: () => void = () => {};
    const bootstrapAnalytics = vi.fn(() => new Promise<void>((resolve) => (defined = resolve)));
    // The engine's own rehearsal, in its worker, is still going on throughout.
    const warmEngine = vi.fn(() => {
      order.push("engine");
      return new Promise<void>(() => {});
    });
    const rehearseViewer = vi.fn(async () => void order.push("viewer"));
    const load = vi.fn(async () => ({ bootstrapAnalytics, warmEngine, rehearseViewer }));

    const whenIdle = (run: () => void) => void idle.push(run);
    warmAnalyticsWhenIdle(whenIdle, load, ViewerRehearsal.Rehearsed, whenIdle);
    warmAnalyticsWhenIdle(whenIdle, load, ViewerRehearsal.Rehearsed, whenIdle);
    expect(load).not.toHaveBeenCalled();
    expect(idle).toHaveLength(1);
    // The worker fetches the modules meanwhile, off the window's thread.
    expect(workers).toHaveLength(1);

    idle[0]!();
    await vi.waitFor(() => expect(order).toEqual(["engine"]));
    // The viewer's element is rehearsed at the next idle moment once the viewer is defined,
    // without waiting for the engine's rehearsal.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(idle).toHaveLength(1);
    defined();
    await vi.waitFor(() => expect(idle).toHaveLength(2));
    expect(rehearseViewer).not.toHaveBeenCalled();
    idle[1]!();
    expect(order).toEqual(["engine", "viewer"]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(workers).toHaveLength(1);
  });

  it("leaves the window's thread alone while the table's first load is under way, and rehearses the viewer only once asked, after a second of quiet", async () => {
    const { warmAnalyticsWhenIdle, ViewerRehearsal } = await freshWarmUp();
    const { firstLoadUnderWay } = await import("../../lib/quietThread");
    const wait = onTimeClock();
    const rehearseViewer = vi.fn(async () => {});
    const engine = { bootstrapAnalytics: vi.fn(async () => {}), warmEngine: async () => {}, rehearseViewer };
    const load = vi.fn(async () => engine);
    try {
      const endLoad = firstLoadUnderWay();
      warmAnalyticsWhenIdle(undefined, load);
      // Only the worker, which runs off the window's thread, starts at once.
      expect(workers).toHaveLength(1);
      wait(5000);
      expect(load).not.toHaveBeenCalled();
      endLoad();
      wait(300);
      expect(load).toHaveBeenCalledTimes(1);
      // The viewer is defined by then, and not rehearsed off the table alone.
      await vi.waitFor(() => expect(engine.bootstrapAnalytics).toHaveBeenCalled());
      await Promise.resolve();
      wait(5000);
      expect(rehearseViewer).not.toHaveBeenCalled();
      // The reports entry of the menu pointed at: the rehearsal waits for a second of quiet.
      warmAnalyticsWhenIdle(undefined, load, ViewerRehearsal.Rehearsed);
      wait(900);
      expect(rehearseViewer).not.toHaveBeenCalled();
      wait(100);
      expect(rehearseViewer).toHaveBeenCalledTimes(1);
      expect(load).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });

  it("swallows an engine chunk that fails to load", async () => {
    const { warmAnalyticsWhenIdle } = await freshWarmUp();
    const rejection = vi.fn();
    window.addEventListener("unhandledrejection", rejection);
    let run: () => void = () => {};
    const load = vi.fn(() => Promise.reject(new Error("chunk failed")));
    warmAnalyticsWhenIdle((r) => (run = r), load);
    run();
    await vi.waitFor(() => expect(load).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(rejection).not.toHaveBeenCalled();
    window.removeEventListener("unhandledrejection", rejection);
  });
});
