import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineTable } from "./analyticsEngine";
import type { ViewerElement } from "./analyticsViewer";

// The viewer element as the library's: what it was asked, in order.
class FakeViewer extends HTMLElement {
  asked: string[] = [];
  failDelete = false;
  failRestore = false;
  load(table: Promise<unknown>) {
    this.asked.push("load");
    return table;
  }
  restore() {
    this.asked.push("restore");
    return this.failRestore ? Promise.reject(new Error("no such column")) : Promise.resolve();
  }
  delete() {
    this.asked.push("delete");
    return this.failDelete ? Promise.reject(new Error("already deleted")) : Promise.resolve();
  }
}

beforeAll(() => customElements.define("perspective-viewer", FakeViewer));

// A fresh page script: no element made or given back yet.
async function freshViewers() {
  vi.resetModules();
  return import("./analyticsViewer");
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const fake = (viewer: ViewerElement) => viewer as unknown as FakeViewer;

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
    const { borrowViewer, giveBack, setViewerSheetsAside } = await freshViewers();
    const host = document.createElement("div");
    registerDatagrid();
    setViewerSheetsAside();
    expect(adopted).toEqual([APP]);

    const first = borrowViewer(host);
    expect(adopted).toEqual([APP, DATAGRID]);
    // A second viewer (the rehearsal's beside the page's) keeps it there while the first goes.
    const second = borrowViewer(host);
    setViewerSheetsAside();
    giveBack(first);
    expect(adopted).toEqual([APP, DATAGRID]);
    giveBack(second);
    expect(adopted).toEqual([APP]);
    expect(host.children).toHaveLength(0);
    await settled();

    // An element lent again brings the sheets back like a new one.
    const third = borrowViewer(host);
    expect([first, second]).toContain(third);
    expect(adopted).toEqual([APP, DATAGRID]);
    giveBack(third);
    expect(adopted).toEqual([APP]);
  });

  it("gives back a viewer whose table failed and whose delete fails all the same", async () => {
    const { borrowViewer, giveBack, showInViewer } = await freshViewers();
    const host = document.createElement("div");
    registerDatagrid();
    const viewer = borrowViewer(host);
    fake(viewer).failDelete = true;
    await showInViewer(viewer, Promise.reject(new Error("table failed")), { theme: "Pro Light" }).done.catch(() => {});
    giveBack(viewer);
    await settled();
    expect(fake(viewer).asked).toContain("delete");
    expect(host.children).toHaveLength(0);
    expect(adopted).toEqual([APP]);
  });
});

describe("viewer elements", () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.createElement("div");
  });

  it("lends an element given back again: visits one after another make one element, visits at once one each", async () => {
    const { borrowViewer, giveBack, viewersMade } = await freshViewers();
    const first = borrowViewer(host);
    giveBack(first);
    for (let visit = 0; visit < 5; visit++) {
      await settled();
      const viewer = borrowViewer(host);
      expect(viewer).toBe(first);
      expect(viewer.parentElement).toBe(host);
      giveBack(viewer);
      expect(viewer.parentElement).toBeNull();
    }
    await settled();
    expect(viewersMade()).toBe(1);
    expect(fake(first).asked).toEqual([]);

    const one = borrowViewer(host);
    const other = borrowViewer(host);
    expect(other).not.toBe(one);
    expect(viewersMade()).toBe(2);
    giveBack(one);
    giveBack(other);
    await settled();
    borrowViewer(host);
    borrowViewer(host);
    expect(viewersMade()).toBe(2);
  });

  it("lends an element again only once what it was showing has been shown", async () => {
    const { borrowViewer, giveBack, showInViewer, viewersMade } = await freshViewers();
    const viewer = borrowViewer(host);
    let made: (table: EngineTable) => void = () => {};
    showInViewer(viewer, new Promise<EngineTable>((resolve) => (made = resolve)), { theme: "Pro Light" });

    giveBack(viewer);
    expect(viewer.parentElement).toBeNull();
    await settled();
    // Still loading: the next visit gets an element of its own.
    expect(borrowViewer(document.createElement("div"))).not.toBe(viewer);

    made({} as EngineTable);
    await settled();
    // Shown again when its load ended, and lent again.
    expect(viewer.style.display).toBe("");
    expect(borrowViewer(host)).toBe(viewer);
    expect(viewersMade()).toBe(2);
    expect(fake(viewer).asked).toEqual(["load", "restore"]);
  });

  it("keeps an element lent again out of sight until its next table is drawn, never showing the last one", async () => {
    const { borrowViewer, giveBack, showInViewer } = await freshViewers();
    const viewer = borrowViewer(host);
    expect(viewer.style.display).toBe("");
    await showInViewer(viewer, Promise.resolve({} as EngineTable), { theme: "Pro Light" }).done;
    expect(viewer.style.display).toBe("");
    giveBack(viewer);
    await settled();

    expect(borrowViewer(host)).toBe(viewer);
    expect(viewer.style.display).toBe("none");
    let made: (table: EngineTable) => void = () => {};
    const { shown } = showInViewer(viewer, new Promise<EngineTable>((resolve) => (made = resolve)), { theme: "Pro Light" });
    await settled();
    expect(viewer.style.display).toBe("none");
    made({} as EngineTable);
    await shown;
    expect(viewer.style.display).toBe("");
  });

  it("deletes an element whose table could not be shown and never lends it again", async () => {
    const { borrowViewer, giveBack, showInViewer, viewersMade } = await freshViewers();
    const viewer = borrowViewer(host);
    const { done } = showInViewer(viewer, Promise.reject(new Error("table failed")), { theme: "Pro Light" });
    await done.catch(() => {});
    giveBack(viewer);
    await settled();
    expect(fake(viewer).asked).toEqual(["load", "restore", "delete"]);
    expect(borrowViewer(host)).not.toBe(viewer);
    expect(viewersMade()).toBe(2);
  });
});

describe("tables kept with their element", () => {
  const ENGINE = { name: "engine" };
  const ROWS = [{ tx_id: "sig1", amount: 1.5 }];
  const CONFIG = { theme: "Pro Light" };
  const table = () => ({ delete: vi.fn(async () => {}) }) as unknown as EngineTable & { delete: ReturnType<typeof vi.fn> };
  // The user changing the view in the viewer's own settings: the viewer announces it.
  const changeView = (viewer: ViewerElement) => viewer.dispatchEvent(new CustomEvent("perspective-config-update"));

  // One visit: borrows an element, shows `rows` of `engine` in it, and gives it back once shown.
  async function visit(viewers: Awaited<ReturnType<typeof freshViewers>>, engine: object, rows: unknown[], config: object = CONFIG) {
    const viewer = viewers.borrowViewer(document.createElement("div"));
    const make = vi.fn(async () => table());
    const showing = viewers.showRowsInViewer(viewer, { engine, rows, make }, config);
    const outcome = await showing.done.then(
      () => "shown",
      () => "failed",
    );
    const shownTable = (await showing.table) as ReturnType<typeof table>;
    const display = viewer.style.display;
    viewers.giveBack(viewer);
    await settled();
    return { viewer, made: make.mock.calls.length > 0, table: shownTable, outcome, display };
  }

  it.each([
    { case: "the same rows and view keep the table and view as they are", engine: ENGINE, rows: ROWS, asked: [] },
    { case: "a view the user changed is given the page's configuration again", engine: ENGINE, rows: ROWS, changed: true, asked: ["restore"] },
    {
      case: "another configuration (the other colour scheme) is given to the kept view",
      engine: ENGINE,
      rows: ROWS,
      config: { theme: "Pro Dark" },
      asked: ["restore"],
    },
    { case: "other rows get a new table", engine: ENGINE, rows: [{ tx_id: "sig2", amount: 1.5 }], asked: ["load", "restore"] },
    { case: "a changed amount gets a new table", engine: ENGINE, rows: [{ tx_id: "sig1", amount: 2 }], asked: ["load", "restore"] },
    { case: "another engine (a restart) gets a new table", engine: { name: "engine" }, rows: ROWS, asked: ["load", "restore"] },
  ])("$case", async ({ engine, rows, changed, config, asked }) => {
    const viewers = await freshViewers();
    const first = await visit(viewers, ENGINE, ROWS);
    if (changed) changeView(first.viewer);
    const second = await visit(viewers, engine, rows, config);
    expect(second.viewer).toBe(first.viewer);
    expect(second.display).toBe("");
    expect(fake(first.viewer).asked).toEqual(["load", "restore", ...asked]);
    const kept = !asked.includes("load");
    expect(second.made).toBe(!kept);
    if (kept) {
      expect(second.table).toBe(first.table);
      expect(first.table.delete).not.toHaveBeenCalled();
    } else {
      expect(first.table.delete).toHaveBeenCalledWith({ lazy: true });
    }
  });

  it("forgets what its own configuration changed, but not a change after it", async () => {
    const viewers = await freshViewers();
    // The viewer announces the change its configuration makes before that configuration is applied.
    const first = viewers.borrowViewer(document.createElement("div"));
    vi.spyOn(fake(first), "restore").mockImplementation(() => {
      fake(first).asked.push("restore");
      changeView(first);
      return Promise.resolve();
    });
    viewers.giveBack(first);
    await settled();
    await visit(viewers, ENGINE, ROWS);
    await visit(viewers, ENGINE, ROWS);
    expect(fake(first).asked).toEqual(["load", "restore"]);

    changeView(first);
    await visit(viewers, ENGINE, ROWS);
    await visit(viewers, ENGINE, ROWS);
    expect(fake(first).asked).toEqual(["load", "restore", "restore"]);
  });

  it("gives the page's configuration again after the page re-themed the view, even back in the scheme it was kept in", async () => {
    const viewers = await freshViewers();
    const first = await visit(viewers, ENGINE, ROWS);
    // Shown again, re-themed dark on the page; the next visit comes in the light scheme the view was kept in.
    const viewer = viewers.borrowViewer(document.createElement("div"));
    await viewers.showRowsInViewer(viewer, { engine: ENGINE, rows: ROWS, make: async () => table() }, CONFIG).done;
    await viewers.rethemeViewer(viewer, "Pro Dark");
    viewers.giveBack(viewer);
    await settled();
    await visit(viewers, ENGINE, ROWS);
    expect(fake(first.viewer).asked).toEqual(["load", "restore", "restore", "restore"]);
  });

  it("keeps no table the rehearsal showed, and drops a kept one when the element shows another without rows", async () => {
    const viewers = await freshViewers();
    const rehearsal = viewers.borrowViewer(document.createElement("div"));
    await viewers.showInViewer(rehearsal, Promise.resolve(table()), CONFIG).done;
    viewers.giveBack(rehearsal);
    await settled();
    const first = await visit(viewers, ENGINE, ROWS);
    expect(first.viewer).toBe(rehearsal);
    expect(first.made).toBe(true);

    const again = viewers.borrowViewer(document.createElement("div"));
    await viewers.showInViewer(again, Promise.resolve(table()), CONFIG).done;
    expect(first.table.delete).toHaveBeenCalledWith({ lazy: true });
    viewers.giveBack(again);
    await settled();
    expect((await visit(viewers, ENGINE, ROWS)).made).toBe(true);
  });

  it("keeps nothing whose showing failed: the element and its table are deleted, a kept one's too", async () => {
    const viewers = await freshViewers();
    const fresh = viewers.borrowViewer(document.createElement("div"));
    fake(fresh).failRestore = true;
    viewers.giveBack(fresh);
    await settled();
    const failed = await visit(viewers, ENGINE, ROWS);
    expect(failed.outcome).toBe("failed");
    expect(fake(failed.viewer).asked).toEqual(["load", "restore", "delete"]);
    expect(failed.table.delete).toHaveBeenCalledWith({ lazy: true });

    // Kept, then changed by the user, and the page's view cannot be restored on the next visit.
    const shown = await visit(viewers, ENGINE, ROWS);
    expect(shown.viewer).not.toBe(failed.viewer);
    fake(shown.viewer).failRestore = true;
    changeView(shown.viewer);
    const keptThenFailed = await visit(viewers, ENGINE, ROWS);
    expect(keptThenFailed).toMatchObject({ viewer: shown.viewer, made: false, outcome: "failed" });
    expect(fake(shown.viewer).asked).toEqual(["load", "restore", "restore", "delete"]);
    expect(shown.table.delete).toHaveBeenCalledWith({ lazy: true });
    expect(viewers.viewersMade()).toBe(2);
  });
});
