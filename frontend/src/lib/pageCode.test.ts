import type { ComponentType } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadFramePages, pageCode, preloadQuietPages, providePageModules, type PageModule } from "./pageCode";
import { PAGE_ROWS } from "./pages";

// A module for every name in the table, exporting its page under the file's name.
function fakeModules(change: (name: string, module: Record<string, unknown>) => void = () => {}) {
  const loads = vi.fn<(name: string) => void>();
  const ahead = vi.fn<(name: string) => void>();
  const names = [...new Set(PAGE_ROWS.map(([, row]) => row.code.module))];
  const modules = new Map(
    names.map((name) => {
      const page: ComponentType = () => null;
      const module: Record<string, unknown> = { [name.split("/").pop()!]: page, whenLoadedAhead: () => ahead(name) };
      change(name, module);
      return [name, () => (loads(name), Promise.resolve(module as PageModule))] as const;
    }),
  );
  providePageModules(modules);
  return { loads, ahead };
}

const loadedWith = (when: string) => [...new Set(PAGE_ROWS.filter(([, row]) => row.code.loaded === when).map(([, row]) => row.code.module))].sort();
const namesOf = (fn: { mock: { calls: [string][] } }) => [...new Set(fn.mock.calls.map(([name]) => name))].sort();

afterEach(() => providePageModules(new Map()));

describe("the pages' code", () => {
  it("loads the frame's pages with the frame, the large ones when quiet (then their step ahead), the asked ones only when asked", async () => {
    const { loads, ahead } = fakeModules();
    await loadFramePages();
    expect(namesOf(loads)).toEqual(loadedWith("frame"));
    expect(ahead).not.toHaveBeenCalled();

    loads.mockClear();
    const quiet: (() => void)[] = [];
    preloadQuietPages((run) => (quiet.push(run), () => {}));
    expect(loads).not.toHaveBeenCalled();
    quiet.forEach((run) => run());
    await vi.waitFor(() => expect(namesOf(ahead)).toEqual(loadedWith("quiet")));
    expect(namesOf(loads)).toEqual(loadedWith("quiet"));

    // A loaded page is handed to the router within the call.
    let handed: unknown = null;
    void pageCode("transactionsAnalytics").module().then(() => (handed = "late"));
    void pageCode("topology").module().then((m) => (handed = m.default));
    expect(typeof handed).toBe("function");
  });

  it("names the page whose module exports no page under its file's name, and one with no module", async () => {
    fakeModules((name, module) => {
      if (name === "Mints/MintsPage") delete module.MintsPage;
    });
    await expect(pageCode("mints").module()).rejects.toThrow('the module of the page "mints" exports no MintsPage');
    providePageModules(new Map());
    expect(() => pageCode("boxes")).toThrow('no module is known for the page "boxes" (Boxes/BoxesPage)');
  });
});
