// The analytics page's floor for the pages bench (bench/analytics.sh): a page holding only the
// viewer, on the same rows and view as the page and with an engine started and warmed the way the
// program warms it, served from a loopback address into the same WebKitGTK. Its own code is the
// page's engine start, table and view (../../src/pages/Reports), so the two differ only in what
// the page adds around the viewer. It is chosen as the program's page is, by its route.
//
//   window.__floor.ready              the engine is started and warmed
//   window.__floor.prepare(records, {width, height}, scheme)
//                                     what the next visit shows, and in how large a viewer
//   the route "/reports/transactions/perspective"
//                                     a viewer on a table of the records, as the page shows it;
//                                     any other route takes it away with its table
import "@finos/perspective-viewer/dist/css/themes.css";
import type { TransactionRecord } from "../../src/shell/commands";
import { engineWorker, makeTable, warmEngine, type EngineTable } from "../../src/pages/Reports/analyticsEngine";
import { analyticsView, engineRows, type ColorScheme } from "../../src/pages/Reports/analyticsTable";
import { borrowViewer, giveBack, showInViewer, type ViewerElement } from "../../src/pages/Reports/analyticsViewer";

interface Visit {
  records: TransactionRecord[];
  size: { width: number; height: number };
  scheme: ColorScheme;
}

interface Floor {
  ready: boolean;
  prepare(records: Visit["records"], size: Visit["size"], scheme: Visit["scheme"]): void;
}

declare global {
  interface Window {
    __floor: Floor;
  }
}

const area = document.getElementById("area")!;
const engine = warmEngine().then(() => engineWorker());
let shown: { viewer: ViewerElement; table: Promise<EngineTable> } | null = null;

let next: Visit | null = null;

function visit({ records, size, scheme }: Visit): void {
  area.style.width = `${size.width}px`;
  area.style.height = `${size.height}px`;
  const viewer = borrowViewer(area);
  const made = engineRows(records);
  const table = engine.then((client) => makeTable(client, made.rows));
  shown = { viewer, table };
  void showInViewer(viewer, table, analyticsView(made, scheme));
}

function leave(): void {
  if (shown === null) return;
  const { viewer, table } = shown;
  shown = null;
  giveBack(viewer);
  table.then((t) => t.delete({ lazy: true })).catch(() => {});
}

window.addEventListener("popstate", () => {
  leave();
  if (location.pathname === "/reports/transactions/perspective" && next !== null) visit(next);
});

window.__floor = {
  ready: false,
  prepare(records, size, scheme) {
    next = { records, size, scheme };
  },
};

void engine.then(() => {
  window.__floor.ready = true;
});
