import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ViewerElement } from "./analyticsViewer";

async function freshViewers() {
  vi.resetModules();
  return import("./analyticsViewer");
}

// The test document has no adopted style sheets of its own: these stand in for them, behind a
// list that is no array, as the web view's is.
const sheet = (name: string) => ({ name }) as unknown as CSSStyleSheet;
const APP = sheet("the app's");
const DATAGRID = sheet("the datagrid's");
let adopted: CSSStyleSheet[] = [];

// The viewer's datagrid registering with the viewer: it puts its sheet into the document, once.
function registerDatagrid(): void {
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, DATAGRID];
}

function withDelete(made: ViewerElement): ViewerElement {
  made.delete = vi.fn(async () => {});
  return made;
}

describe("analytics viewers and the document's style sheets", () => {
  beforeEach(() => {
    adopted = [APP];
    Object.defineProperty(document, "adoptedStyleSheets", {
      get: () => ({ [Symbol.iterator]: () => adopted[Symbol.iterator](), length: adopted.length }) as unknown,
      set: (sheets: Iterable<CSSStyleSheet>) => {
        adopted = [...sheets];
      },
      configurable: true,
    });
  });
  afterEach(() => {
    Reflect.deleteProperty(document, "adoptedStyleSheets");
  });

  it("sets what the viewer's code added aside while no viewer is there, and gives it back with the next", async () => {
    const { makeViewer, dropViewer, setViewerSheetsAside } = await freshViewers();
    const host = document.createElement("div");
    registerDatagrid();
    setViewerSheetsAside();
    expect(adopted).toEqual([APP]);

    const first = withDelete(makeViewer(host));
    expect(adopted).toEqual([APP, DATAGRID]);
    // A second viewer (the rehearsal's beside the page's) keeps it there while the first goes.
    const second = withDelete(makeViewer(host));
    setViewerSheetsAside();
    await dropViewer(first);
    expect(adopted).toEqual([APP, DATAGRID]);
    await dropViewer(second);
    expect(adopted).toEqual([APP]);
    expect(host.children).toHaveLength(0);
    expect(first.delete).toHaveBeenCalledTimes(1);

    const third = withDelete(makeViewer(host));
    expect(adopted).toEqual([APP, DATAGRID]);
    await dropViewer(third);
    expect(adopted).toEqual([APP]);
  });

  it("drops a viewer whose delete fails all the same", async () => {
    const { makeViewer, dropViewer } = await freshViewers();
    const host = document.createElement("div");
    registerDatagrid();
    const viewer = makeViewer(host);
    viewer.delete = vi.fn(() => Promise.reject(new Error("already deleted")));
    await expect(dropViewer(viewer)).resolves.toBeUndefined();
    expect(host.children).toHaveLength(0);
    expect(adopted).toEqual([APP]);
  });
});
