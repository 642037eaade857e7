// A page in a chunk of its own takes a good part of a second to fetch and evaluate, and a page
// that waits for it (or for its texts) shows its placeholder, which React then keeps for at
// least 300 ms before the page. Such a page's chunk and texts are loaded once the logged-in
// frame has nothing else to do, and a chunk already loaded is handed to React at once, so that
// choosing the page draws it in the same task; a visit before that loads both side by side.
import i18n from "i18next";
import { lazy, type ComponentType } from "react";
import { quietThread, type WhenQuiet } from "./quietThread";

export interface PreloadedPage<Module> {
  /** Loads the page's chunk and texts (once); a failed load is tried again on the next call. */
  load(importPage?: () => Promise<Module>): Promise<Module>;
  /**
   * What React's lazy component waits on: a loaded chunk answers within the call (a promise
   * would answer a task later, after React has already drawn the placeholder).
   */
  module(): PromiseLike<{ default: ComponentType }>;
  /** The page for the route. */
  Page: ComponentType;
  /**
   * Loads the chunk and texts at the next quiet moment of the window; answers a function that
   * drops a load still waiting.
   */
  preloadWhenIdle(whenQuiet?: WhenQuiet, importPage?: () => Promise<Module>): () => void;
}

export function preloadablePage<Module>(
  importPage: () => Promise<Module>,
  pageOf: (module: Module) => ComponentType,
  namespaces: readonly string[] = [],
): PreloadedPage<Module> {
  let loaded: Module | null = null;
  let loading: Promise<Module> | null = null;

  // A text file that cannot be fetched is the page's own concern (it shows the keys' fallbacks).
  const loadTexts = (): Promise<void> =>
    namespaces.length > 0 && i18n.isInitialized ? i18n.loadNamespaces([...namespaces]).catch(() => {}) : Promise.resolve();

  const load = (from: () => Promise<Module> = importPage): Promise<Module> => {
    if (loading === null) {
      loading = Promise.all([from(), loadTexts()]).then(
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
  };

  const module = (): PromiseLike<{ default: ComponentType }> => {
    const ready = loaded;
    if (ready !== null) return { then: (resolve) => resolve?.({ default: pageOf(ready) }) as never };
    return load().then((m) => ({ default: pageOf(m) }));
  };

  return {
    load,
    module,
    // React's type asks for a promise; it only calls `then`.
    Page: lazy(module as () => Promise<{ default: ComponentType }>),
    preloadWhenIdle: (whenQuiet = quietThread, from) => whenQuiet(() => void load(from).catch(() => {})),
  };
}
