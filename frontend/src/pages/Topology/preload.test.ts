import { describe, expect, it, vi } from "vitest";

// Each case gets the module afresh: it keeps the chunk it loaded.
async function freshPreload() {
  vi.resetModules();
  return import("./preload");
}

type PageModule = typeof import("./TopologyPage");
const PAGE = { TopologyPage: () => null } as unknown as PageModule;

describe("topology page preload", () => {
  it("loads the chunk once, at the quiet moment, and hands a loaded chunk over within the call", async () => {
    const { preloadTopologyPageWhenIdle, topologyPageModule } = await freshPreload();
    const load = vi.fn(() => Promise.resolve(PAGE));
    const idle: (() => void)[] = [];
    preloadTopologyPageWhenIdle((run) => idle.push(run), load);
    preloadTopologyPageWhenIdle((run) => idle.push(run), load);
    expect(load).not.toHaveBeenCalled();
    idle.forEach((run) => run());
    expect(load).toHaveBeenCalledTimes(1);
    await load.mock.results[0]!.value;
    await Promise.resolve();

    let handed: unknown = null;
    void topologyPageModule().then((m) => (handed = m.default));
    expect(handed).toBe(PAGE.TopologyPage);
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
