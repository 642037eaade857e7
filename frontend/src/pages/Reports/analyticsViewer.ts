// Handing a table and its view to the analytics viewer element.
import type { EngineTable } from "./analyticsEngine";

/** The parts of the viewer element the pages use. */
export type ViewerElement = HTMLElement & {
  load(table: Promise<EngineTable> | EngineTable): Promise<unknown>;
  restore(config: unknown): Promise<unknown>;
  delete(): Promise<unknown>;
};

let made = 0;

/** How many viewer elements this page script has made. */
export function viewersMade(): number {
  return made;
}

/** A viewer element filling `host`, appended to it. */
export function makeViewer(host: HTMLElement): ViewerElement {
  made += 1;
  const element = document.createElement("perspective-viewer") as ViewerElement;
  element.style.width = "100%";
  element.style.height = "100%";
  host.appendChild(element);
  return element;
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
  viewer.style.display = "none";
  // The viewer's part of a visit, for the pages bench's profile: from here to its last draw.
  performance.mark("pelmor:analytics-show");
  const shown = viewer.load(table).finally(() => {
    performance.mark("pelmor:analytics-loaded");
    viewer.style.display = "";
  });
  const restored = viewer.restore(config).finally(() => performance.mark("pelmor:analytics-restored"));
  return { shown, done: Promise.all([shown, restored]) };
}
