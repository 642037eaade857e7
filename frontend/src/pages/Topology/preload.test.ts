import { describe, expect, it, vi } from "vitest";

// Each case gets the module afresh: it keeps the chunk it loaded.
async function freshPreload() {
  vi.resetModules();
  return import("./preload");
}

// The texts instance the module sees, as after the app's start.
async function startedTexts() {
  const i18n = (await import("i18next")).default;
  i18n.isInitialized = true;
  return vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
}

type PageModule = typeof import("./TopologyPage");
const PAGE = { TopologyPage: () => null } as unknown as PageModule;

describe("topology page preload", () => {
  it("loads the chunk and the page's texts once, at the quiet moment, and hands a loaded chunk over within the call", async () => {
    const { preloadTopologyPageWhenIdle, topologyPageModule } = await freshPreload();
    const texts = await startedTexts();
    const load = vi.fn(() => Promise.resolve(PAGE));
    const idle: (() => void)[] = [];
    const whenQuiet = (run: () => void) => (idle.push(run), () => {});
    preloadTopologyPageWhenIdle(whenQuiet, load);
    preloadTopologyPageWhenIdle(whenQuiet, load);
    expect(load).not.toHaveBeenCalled();
    idle.forEach((run) => run());
    expect(load).toHaveBeenCalledTimes(1);
    expect(texts).toHaveBeenCalledExactlyOnceWith(["tg"]);
    await vi.waitFor(() => {
      let handed: unknown = null;
      void topologyPageModule().then((m) => (handed = m.default));
      expect(handed).toBe(PAGE.TopologyPage);
    });
  });

  it("stops waiting for a quiet moment when the frame is left", async () => {
    vi.useFakeTimers();
    try {
      const { preloadTopologyPageWhenIdle } = await freshPreload();
      const load = vi.fn(() => Promise.resolve(PAGE));
      const cancel = preloadTopologyPageWhenIdle(undefined, load);
      cancel();
      expect(vi.getTimerCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(5000);
      expect(load).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("tries a failed load again on the next call", async () => {
    const { loadTopologyPage } = await freshPreload();
    const load = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce(PAGE);
    await expect(loadTopologyPage(load)).rejects.toThrow("offline");
    await expect(loadTopologyPage(load)).resolves.toBe(PAGE);
    expect(load).toHaveBeenCalledTimes(2);
  });
});
