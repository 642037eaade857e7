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
    preloadTopologyPageWhenIdle((run) => idle.push(run), load);
    preloadTopologyPageWhenIdle((run) => idle.push(run), load);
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

  it("loads nothing when the frame is left before its quiet moment", async () => {
    const { preloadTopologyPageWhenIdle } = await freshPreload();
    const load = vi.fn(() => Promise.resolve(PAGE));
    let run = () => {};
    const cancel = preloadTopologyPageWhenIdle((r) => (run = r), load);
    cancel();
    run();
    expect(load).not.toHaveBeenCalled();
  });

  it("tries a failed load again on the next call", async () => {
    const { loadTopologyPage } = await freshPreload();
    const load = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce(PAGE);
    await expect(loadTopologyPage(load)).rejects.toThrow("offline");
    await expect(loadTopologyPage(load)).resolves.toBe(PAGE);
    expect(load).toHaveBeenCalledTimes(2);
  });
});
