// The analytics engine and viewer, started once per page script: ahead of the page when a visit
// looks likely (./warmUp.ts), else by the page itself. Both WebAssembly modules are files of the
// embedded front end, fetched and unpacked by the engine's own worker (./analyticsEngine.worker.ts),
// a module worker from the app's own origin (the library's default worker is built from a blob,
// which the content-security policy does not admit).
import perspective from "@finos/perspective";
import perspectiveViewer from "@finos/perspective-viewer";
import "@finos/perspective-viewer-datagrid";
import { analyticsView, ENGINE_SCHEMA, engineRows, VIEW_CONFIG, type EngineRow } from "./analyticsTable";
import { engineStart, forgetEngineStart, type EngineStart } from "./engineStart";
import { borrowViewer, giveBack, setViewerSheetsAside, showInViewer, viewersMade, type ViewerElement } from "./analyticsViewer";
import { rehearseEngine } from "./engineRehearsal";
import { SAMPLE_RECORDS } from "./transactions";
import { withTimeout } from "./withTimeout";

export type EngineClient = Awaited<ReturnType<typeof perspective.worker>>;
export type EngineTable = Awaited<ReturnType<EngineClient["table"]>>;

export const BOOTSTRAP_TIMEOUT_MS = 15_000;
export const VIEWER_DEFINED_TIMEOUT_MS = 5_000;
export const WORKER_TIMEOUT_MS = 10_000;

// The viewer's element is defined once per page script: a later start after a failure of the
// engine alone keeps it.
let viewerInit: Promise<void> | null = null;

function initViewer(start: EngineStart): Promise<void> {
  if (viewerInit === null) {
    const init = start.viewer.then((bytes) => perspectiveViewer.init_client(bytes));
    viewerInit = init;
    // The datagrid registers with the viewer as it is defined, putting its sheet into the
    // document: set aside, after that, until a viewer is made.
    init.then(() => setTimeout(setViewerSheetsAside, 0), () => {});
    init.catch(() => {
      if (viewerInit === init) viewerInit = null;
    });
  }
  return viewerInit;
}

let startup: { start: EngineStart; viewer: Promise<void> } | null = null;

function started(): { start: EngineStart; viewer: Promise<void> } {
  const start = engineStart();
  if (start === null) throw new Error("[perspective] no workers in this web view");
  if (startup?.start !== start) {
    const viewer = initViewer(start);
    startup = { start, viewer };
    // A start that failed is tried again by the next visit, in a new worker.
    const forget = () => {
      forgetEngineStart(start);
      if (startup?.start === start) client = null;
    };
    viewer.catch(forget);
    start.server.catch(forget);
    perspective.init_server(start.server, /*disable_stage_0=*/ true);
  }
  return startup;
}

/**
 * Starts the engine once and answers when the viewer is ready; every call waits at most 15 s,
 * while the start-up itself goes on. A start that failed is tried again by the next call.
 */
export function bootstrapAnalytics(): Promise<void> {
  try {
    return withTimeout(started().viewer, BOOTSTRAP_TIMEOUT_MS, "[perspective] bootstrap");
  } catch (e) {
    return Promise.reject(e);
  }
}

export function whenViewerDefined(): Promise<unknown> {
  return withTimeout(
    customElements.whenDefined("perspective-viewer"),
    VIEWER_DEFINED_TIMEOUT_MS,
    "[perspective] customElements.whenDefined(perspective-viewer)",
  );
}

// One engine for the page script: each visit makes its own table in it and deletes it on
// leaving, so visits do not pile up workers. A start that failed is tried again next visit.
let client: Promise<EngineClient> | null = null;

export function engineWorker(): Promise<EngineClient> {
  if (client === null) {
    let worker: Worker;
    try {
      worker = started().start.worker;
    } catch (e) {
      return Promise.reject(e);
    }
    const made = perspective.worker(Promise.resolve(worker));
    client = made;
    made.catch(() => {
      if (client === made) client = null;
    });
  }
  return withTimeout(client, WORKER_TIMEOUT_MS, "[perspective] perspective.worker()");
}

/**
 * Starts the engine and its worker ahead of the page, and runs the page's view once in the
 * engine (./engineRehearsal.ts). Nothing is reported: a failed start is forgotten, and the page
 * starts the engine itself.
 */
export async function warmEngine(): Promise<void> {
  try {
    await bootstrapAnalytics();
    const engine = await engineWorker();
    await rehearseEngine((records) => makeTable(engine, engineRows(records).rows), VIEW_CONFIG);
  } catch {
    // The page's own start reports what went wrong.
  }
}

export const REHEARSAL_TIMEOUT_MS = 10_000;

let viewerRehearsed = false;

/**
 * Shows the sample rows (./transactions.ts) in a viewer element out of sight, in the page's view,
 * then deletes the table and gives the element back, for the page's first visit to borrow. A
 * viewer's first making, first table and first draw run the viewer's and its grid's code for the
 * first time, several times slower than later (a first visit's viewer took 0.25-0.3 s longer to
 * show its table than a later one's), and would otherwise fall on the first visit. Skipped once a
 * page has made a viewer of its own. Nothing is reported: the page loads a viewer either way.
 */
export async function rehearseViewer(): Promise<void> {
  if (viewerRehearsed) return;
  viewerRehearsed = true;
  let holder: HTMLElement | null = null;
  let element: ViewerElement | null = null;
  let table: Promise<EngineTable> | null = null;
  try {
    await whenViewerDefined();
    const engine = await engineWorker();
    if (viewersMade() > 0) return;
    holder = document.createElement("div");
    holder.setAttribute("aria-hidden", "true");
    holder.style.cssText = "position: fixed; left: -10000px; top: 0; width: 800px; height: 600px; visibility: hidden";
    element = borrowViewer(holder);
    document.body.appendChild(holder);
    const made = engineRows(SAMPLE_RECORDS);
    table = makeTable(engine, made.rows);
    const scheme = document.documentElement.getAttribute("data-mantine-color-scheme") === "dark" ? "dark" : "light";
    await withTimeout(showInViewer(element, table, analyticsView(made, scheme)).done, REHEARSAL_TIMEOUT_MS, "[perspective] rehearsal");
  } catch {
    // The page's own making reports what went wrong.
  } finally {
    // The element is kept for the page's first visit (./analyticsViewer.ts).
    if (element !== null) giveBack(element);
    holder?.remove();
    table?.then((t) => t.delete({ lazy: true })).catch(() => {});
  }
}

/**
 * An engine table of the rows, typed by `ENGINE_SCHEMA`. A table whose rows could not be given
 * to it is deleted.
 */
export async function makeTable(engine: EngineClient, rows: readonly EngineRow[]): Promise<EngineTable> {
  const table = await engine.table(ENGINE_SCHEMA as unknown as Record<string, unknown[]>);
  if (rows.length === 0) return table;
  try {
    await table.update(rows as unknown as Record<string, unknown>[]);
  } catch (e) {
    table.delete({ lazy: true }).catch(() => {});
    throw e;
  }
  return table;
}
