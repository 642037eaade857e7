// The graph page's chunk (the graph library and its styles) and its texts take a good part of a
// second to fetch, and a page that waits for either shows its placeholder, which React then
// keeps for at least 300 ms before the page. Both are loaded once the logged-in frame has
// nothing else to do, and a chunk already loaded is handed to React at once, so that choosing
// the page draws it in the same task; a visit before that loads both side by side.
import i18n from "i18next";
import { lazy, type ComponentType } from "react";
import { quietThread, type WhenQuiet } from "../../lib/quiet";

type PageModule = typeof import("./TopologyPage");

const PAGE_NAMESPACES = ["tg"];

let loaded: PageModule | null = null;
let loading: Promise<PageModule> | null = null;

// A text file that cannot be fetched is the page's own concern (it shows the keys' fallbacks).
function loadTexts(): Promise<void> {
  return i18n.isInitialized ? i18n.loadNamespaces(PAGE_NAMESPACES).catch(() => {}) : Promise.resolve();
}

/** Loads the page's chunk and texts (once); a failed load is tried again on the next call. */
export function loadTopologyPage(load: () => Promise<PageModule> = () => import("./TopologyPage")): Promise<PageModule> {
  if (loading === null) {
    loading = Promise.all([load(), loadTexts()]).then(
      ([module]) => {
        loaded = module;
        return module;
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

/**
 * What React's lazy component waits on: a loaded chunk answers within the call (a promise
 * would answer a task later, after React has already drawn the placeholder).
 */
export function topologyPageModule(): PromiseLike<{ default: ComponentType }> {
  const module = loaded;
  if (module !== null) return { then: (resolve) => resolve?.({ default: module.TopologyPage }) as never };
  return loadTopologyPage().then((m) => ({ default: m.TopologyPage }));
}

// React's type asks for a promise; it only calls `then`.
export const LazyTopologyPage = lazy(topologyPageModule as () => Promise<{ default: ComponentType }>);

/**
 * Loads the page's chunk and texts at the next quiet moment of the window; answers a function
 * that drops a load still waiting.
 */
export function preloadTopologyPageWhenIdle(whenQuiet: WhenQuiet = quietThread, load?: () => Promise<PageModule>): () => void {
  return whenQuiet(() => void loadTopologyPage(load).catch(() => {}));
}
