// The analytics viewer's first drawing runs its library's WebAssembly for the first time, which
// the web view runs several times slower than later (its compiler optimises the code as it
// runs): most of a second of the window's thread on a first visit, against a tenth of a second
// on the next. The warm-up therefore draws the page's view once, out of sight, from a few made-up rows,
// and leaves that viewer, emptied, for the page's first visit.

import { withTimeout } from "./withTimeout";

export interface ViewerElement extends HTMLElement {
  load(table: unknown): Promise<unknown>;
  restore(config: unknown): Promise<unknown>;
  flush(): Promise<unknown>;
  eject(): Promise<unknown>;
  delete(): Promise<unknown>;
}

interface SampleTable {
  delete(): Promise<unknown>;
}

interface SampleEngine {
  table(rows: Record<string, unknown>[]): Promise<SampleTable>;
}

// Every column type of the log, and more than one group at each level of the page's view, so
// that the rehearsal runs the code the page's first view runs.
const SAMPLE_ROWS = [0, 1, 2, 3].map((i) => ({
  tx_id: `rehearsal-${i}`,
  watched_address: "rehearsal",
  mint: "rehearsal",
  symbol: i < 2 ? "A" : "B",
  network: "rehearsal",
  direction: i % 2 === 0 ? "in" : "out",
  status: "rehearsal",
  amount: i + 1,
  network_fee: 1,
  provider_fee: 0,
  native_fee_symbol: "A",
  token_decimals: 9,
  from_address: "rehearsal",
  to_address: "rehearsal",
  timestamp: i,
  created_at: i,
  slot: i,
  confirmations: 0,
  block_height: i,
  internal: i === 0,
  raw_data: "{}",
  note: "",
  cluster: "rehearsal",
}));

// A rehearsal gives up when its viewer has not drawn by then.
const REHEARSAL_TIMEOUT_MS = 20_000;

let rehearsed = false;
// Set once a visit took a viewer: a rehearsal not yet begun is then no longer needed.
let visited = false;
// The out-of-sight box of the rehearsal under way, if any.
let stage: HTMLElement | null = null;
// The rehearsed viewer, emptied, until a visit takes it.
let spare: ViewerElement | null = null;
// The rehearsal's viewer while it has drawn no rows: a visit meanwhile takes it as it is.
let unused: ViewerElement | null = null;
let taken: ViewerElement | null = null;

function newViewer(): ViewerElement {
  const element = document.createElement("perspective-viewer") as ViewerElement;
  element.style.width = "100%";
  element.style.height = "100%";
  return element;
}

function within<T>(promise: Promise<T>): Promise<T> {
  return withTimeout(promise, REHEARSAL_TIMEOUT_MS, "[perspective] rehearsal");
}

// The next task, after a frame: the rehearsal's steps each take the thread once, in turn.
function nextTask(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * Draws `config`'s view of a few made-up rows once per page script in a viewer that cannot be
 * seen (laid out like the page's, so that it draws), then empties it and keeps it for the next
 * visit. The viewer is made while the engine still starts. Fails when the engine or the viewer
 * does; a visit meanwhile takes the rehearsal's viewer out of the document and uses its own.
 */
export async function rehearseViewer(starting: Promise<SampleEngine>, config: unknown): Promise<void> {
  // A start that failed is the page's to report.
  starting.catch(() => {});
  if (rehearsed || visited) return;
  rehearsed = true;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:fixed;inset:0;visibility:hidden;pointer-events:none;z-index:-1";
  stage = box;
  const element = newViewer();
  unused = element;
  let table: SampleTable | null = null;
  let drawn = false;
  try {
    await nextTask();
    if (stage !== box) return;
    box.appendChild(element);
    document.body.appendChild(box);
    const engine = await starting;
    if (stage !== box) return;
    table = await engine.table(SAMPLE_ROWS);
    await nextTask();
    if (stage !== box) return;
    unused = null;
    await within(Promise.all([element.load(table), element.restore(config)]));
    await within(element.flush());
    drawn = stage === box;
  } finally {
    if (stage === box) stage = null;
    box.remove();
    if (unused === element) unused = null;
    await settle(element, table, drawn);
  }
}

// After a rehearsal: its viewer is the visit's that took it, the next visit's once emptied, or gone.
async function settle(element: ViewerElement, table: SampleTable | null, drawn: boolean): Promise<void> {
  if (taken === element) taken = null;
  else {
    // The rows drawn go with the view: the page's first view is drawn from its own table.
    const emptied = drawn && (await within(element.eject()).then(() => true, () => false));
    if (emptied && spare === null) spare = element;
    else await element.delete().catch(() => {});
  }
  table?.delete().catch(() => {});
}

/**
 * The viewer for a visit: the rehearsed one the first time, or the rehearsal's own while it has
 * drawn nothing yet; else a new one.
 */
export function takeViewer(): ViewerElement {
  visited = true;
  // A rehearsal under way is no longer needed, and must not stand beside the page's viewer.
  stage?.remove();
  stage = null;
  const element = spare ?? unused ?? newViewer();
  if (element === unused) taken = element;
  element.remove();
  spare = null;
  unused = null;
  return element;
}
