// The graph page's chunk (the graph library and its styles) takes a good part of a second to
// fetch and evaluate, and a page whose chunk is still loading shows its placeholder for at least
// React's minimum time (300 ms) before its content. The chunk is loaded once the logged-in frame
// has nothing else to do, and a chunk already loaded is handed to React at once, so that
// choosing the page draws it in the same task; a visit before that loads it as before.
import { lazy, type ComponentType } from "react";
import { quietThread, type WhenIdle } from "../Reports/warmUp";

type PageModule = typeof import("./TopologyPage");

let loaded: PageModule | null = null;
let loading: Promise<PageModule> | null = null;

/** Loads the page's chunk (once); a failed load is tried again on the next call. */
export function loadTopologyPage(load: () => Promise<PageModule> = () => import("./TopologyPage")): Promise<PageModule> {
  if (loading === null) {
    loading = load().then(
      (module) => {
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

/** Loads the page's chunk at the next quiet moment of the window; returns a cancel function. */
export function preloadTopologyPageWhenIdle(whenIdle: WhenIdle = quietThread, load?: () => Promise<PageModule>): () => void {
  let cancelled = false;
  whenIdle(() => {
    if (!cancelled) loadTopologyPage(load).catch(() => {});
  });
  return () => {
    cancelled = true;
  };
}
