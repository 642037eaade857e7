// The graph page's chunk (the graph library and its styles) and its texts are loaded when the
// logged-in frame is quiet (../../lib/pagePreload.ts), so that its first visit finds them ready.
import { preloadablePage } from "../../lib/pagePreload";

type PageModule = typeof import("./TopologyPage");

const page = preloadablePage<PageModule>(() => import("./TopologyPage"), (m) => m.TopologyPage, ["tg"]);

export const loadTopologyPage = page.load;
export const topologyPageModule = page.module;
export const LazyTopologyPage = page.Page;
export const preloadTopologyPageWhenIdle = page.preloadWhenIdle;
