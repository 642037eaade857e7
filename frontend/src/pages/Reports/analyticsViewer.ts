// The analytics viewer elements of the page script, and handing a table and its view to one.
//
// The viewer library never lets go of an element it has made: its WebAssembly side keeps the
// element's shadow root for good, after `delete()` too and even for an element never shown, and
// with it the element's whole tree, its grid and the cells it drew (a few hundred nodes a visit,
// which no collection gives back). Its `eject()` does the same to the grid each time. So elements
// are lent rather than made per visit: a visit borrows one given back earlier (a new one is made
// only while every one made is out) and gives it back when it ends.
//
// Each `load()` leaves memory behind in the web process that no collection gives back either
// (about 0.8 MiB a visit of the page, growing without end over visits), and so does each
// `restore()` of a configuration, if less. So a table shown by a visit stays with its element
// (`showRowsInViewer`): a later visit of the same rows keeps it and its view, and restores the
// view's configuration only when it may differ from the visit's; the table is deleted once its
// element shows another or is deleted itself.
import type { EngineTable } from "./analyticsEngine";

/** The parts of the viewer element the pages use. */
export type ViewerElement = HTMLElement & {
  load(table: Promise<EngineTable> | EngineTable): Promise<unknown>;
  restore(config: unknown): Promise<unknown>;
  delete(): Promise<unknown>;
};

let made = 0;
// The elements given back, ready for the next visit.
const idle: ViewerElement[] = [];
// What each element was last asked to show: it is lent again once that has settled, so that a
// load still running never shows or draws into the next borrower's visit.
const showing = new WeakMap<ViewerElement, Promise<unknown>>();

// The table an element shows for the rows it was given, the engine and rows it was made of, and
// the view configuration it was last given.
interface KeptTable {
  engine: object;
  rows: string;
  table: EngineTable;
  config: string;
}
const kept = new WeakMap<ViewerElement, KeptTable>();

// Elements whose view changed since their configuration was last given: by the user, in the
// viewer's own settings or its grid's headers, or by a re-theming. The viewer announces every
// change of its configuration (not a `restore()` that changes nothing) before that `restore()`
// ends, so what a showing's own configuration changed is forgotten once it has been applied.
const viewChanged = new WeakSet<ViewerElement>();

function deleteTable(table: EngineTable): void {
  // Lazily: the element's view may still hold it, until its next load replaces that view.
  table.delete({ lazy: true }).catch(() => {});
}

// The element is about to show something else, or goes: its kept table goes with that.
function forgetTable(viewer: ViewerElement): void {
  const had = kept.get(viewer);
  kept.delete(viewer);
  if (had !== undefined) deleteTable(had.table);
}

/** How many viewer elements this page script has made. */
export function viewersMade(): number {
  return made;
}

// The web view has no `:host-context()`, so the viewer's datagrid draws its tables outside its
// shadow tree and puts its style sheet into the document's own (`adoptedStyleSheets`), once per
// page script and for good, as the viewer registers it. Left there, its rules were matched on
// every page after the analytics had started: later visits of the wallets took a good third
// longer to style and lay out their cards. So what the viewer's code added to the document is set
// aside while no viewer is there, and given back as the next one is placed, before its datagrid draws.

function sheetsOf(doc: Document): CSSStyleSheet[] | null {
  // The web view's list is no array (an observable array of its own); documents without it (the
  // unit tests') have nothing to set aside.
  const sheets: Iterable<CSSStyleSheet> | undefined = doc.adoptedStyleSheets;
  return sheets === undefined ? null : [...sheets];
}

// The document's own sheets, from before the viewer's code ran (this module is loaded before the
// viewer is defined).
const own: readonly CSSStyleSheet[] = sheetsOf(document) ?? [];
let there = 0;
let aside: readonly CSSStyleSheet[] = [];

/** Sets the sheets the viewer's code added to the document aside, unless a viewer is there. */
export function setViewerSheetsAside(): void {
  const sheets = sheetsOf(document);
  if (there > 0 || sheets === null) return;
  const added = sheets.filter((s) => !own.includes(s));
  if (added.length === 0) return;
  aside = [...aside, ...added];
  document.adoptedStyleSheets = sheets.filter((s) => own.includes(s));
}

function viewerComing(): void {
  there += 1;
  const sheets = sheetsOf(document);
  if (there > 1 || sheets === null || aside.length === 0) return;
  document.adoptedStyleSheets = [...sheets, ...aside];
  aside = [];
}

function makeViewer(): ViewerElement {
  made += 1;
  const element = document.createElement("perspective-viewer") as ViewerElement;
  element.addEventListener("perspective-config-update", () => viewChanged.add(element));
  element.style.width = "100%";
  element.style.height = "100%";
  return element;
}

/**
 * A viewer element filling `host`, appended to it: one given back before, else a new one. One
 * given back still holds the table it drew last (the rehearsal's made-up rows, or an earlier
 * visit's), so it stays out of sight until `showInViewer` or `showRowsInViewer` has shown its next one.
 */
export function borrowViewer(host: HTMLElement): ViewerElement {
  viewerComing();
  let element = idle.pop();
  if (element === undefined) element = makeViewer();
  else element.style.display = "none";
  host.appendChild(element);
  return element;
}

/**
 * Takes a borrowed viewer out of the page and, once what it was showing has been shown, keeps it
 * for the next borrower; one whose table or view could not be shown is deleted instead. Once no
 * viewer is left the sheets the viewer's code added leave the document too.
 */
export function giveBack(viewer: ViewerElement): void {
  viewer.remove();
  there -= 1;
  setViewerSheetsAside();
  const shown = showing.get(viewer) ?? Promise.resolve();
  showing.delete(viewer);
  shown.then(
    () => void idle.push(viewer),
    () => {
      forgetTable(viewer);
      viewer.delete().catch(() => {});
    },
  );
}

/** A table on its way into the viewer. */
export interface Showing {
  /** Settles when the viewer is back in the layout with its first draw of the table; fails when the load does. */
  shown: Promise<unknown>;
  /** Settles when the view configuration is applied too; fails when either does. */
  done: Promise<unknown>;
}

/**
 * Gives `viewer` the table (while the engine still makes it) and the view configuration, so that
 * the first thing it draws is the configured view. The two are given together: the
 * configuration reaches the viewer before the table does, and the viewer makes its view once,
 * grouped, instead of first a view of every row. The viewer still draws twice, once for the
 * table and once more for the configuration, and only the second draw carries the columns'
 * settings (the amounts' digits, the total left out where units are mixed): while the first is
 * made the viewer is kept out of the layout, so that its grid skips it and nothing untrue is
 * ever on screen.
 */
export function showInViewer(viewer: ViewerElement, table: Promise<EngineTable>, config: unknown): Showing {
  forgetTable(viewer);
  return show(viewer, table, config);
}

function show(viewer: ViewerElement, table: Promise<EngineTable>, config: unknown): Showing {
  viewer.style.display = "none";
  // The viewer's part of a visit, for the pages bench's profile: from here to its last draw.
  performance.mark("pelmor:analytics-show");
  const shown = viewer.load(table).finally(() => {
    performance.mark("pelmor:analytics-loaded");
    viewer.style.display = "";
  });
  const restored = viewer.restore(config).finally(() => performance.mark("pelmor:analytics-restored"));
  const done = Promise.all([shown, restored]);
  showing.set(viewer, done);
  return { shown, done };
}

/**
 * Gives a shown viewer another theme. Its view then differs from the configuration its visit gave
 * it, so a later visit of the same rows gives that configuration again.
 */
export function rethemeViewer(viewer: ViewerElement, theme: string): Promise<unknown> {
  viewChanged.add(viewer);
  return viewer.restore({ theme });
}

/** The rows of a table, the engine to make it in, and its making. */
export interface TableOf {
  engine: object;
  rows: readonly unknown[];
  make: () => Promise<EngineTable>;
}

/**
 * Shows a table of `of.rows` in `viewer`, in the view configuration `config`, as `showInViewer`
 * does; the table is then the element's (see the top of this file). An element that already
 * shows a table of the same rows from the same engine keeps it and its view, and is given the
 * configuration again only when its view may differ (the configuration is another, or the view
 * changed since); the element stays out of sight until that is applied. `table` is the table
 * shown, and fails when it could not be made.
 */
export function showRowsInViewer(viewer: ViewerElement, of: TableOf, config: unknown): Showing & { table: Promise<EngineTable> } {
  const rows = JSON.stringify(of.rows);
  const configText = JSON.stringify(config);
  const had = kept.get(viewer);
  if (had !== undefined && had.engine === of.engine && had.rows === rows) {
    performance.mark("pelmor:analytics-show");
    let restored: Promise<unknown> = Promise.resolve();
    if (viewChanged.has(viewer) || had.config !== configText) {
      restored = viewer.restore(config).then(() => {
        performance.mark("pelmor:analytics-restored");
        viewChanged.delete(viewer);
        had.config = configText;
      });
    }
    const shown = restored.finally(() => {
      viewer.style.display = "";
    });
    // A view that could not be restored is not lent again (`giveBack`), nor is its table kept.
    showing.set(viewer, shown);
    return { shown, done: shown, table: Promise.resolve(had.table) };
  }
  forgetTable(viewer);
  const table = of.make();
  const { shown, done } = show(viewer, table, config);
  // Kept only once shown in full, and before the element can be lent again.
  const keeping = Promise.all([done, table]).then(
    ([, made]) => {
      viewChanged.delete(viewer);
      kept.set(viewer, { engine: of.engine, rows, table: made, config: configText });
    },
    (e: unknown) => {
      table.then(deleteTable, () => {});
      throw e;
    },
  );
  showing.set(viewer, keeping);
  return { shown, done: keeping, table };
}
