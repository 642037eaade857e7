// The transactions table's chunk (the grid library) is loaded when the logged-in frame is quiet
// (../../lib/pagePreload.ts), so that its first visit draws the page in the same task. The page
// has no texts of its own to load.
import { preloadablePage } from "../../lib/pagePreload";

type GridPageModule = typeof import("./TransactionsGridPage");

const gridPage = preloadablePage<GridPageModule>(() => import("./TransactionsGridPage"), (m) => m.TransactionsGridPage);

export const LazyTransactionsGridPage = gridPage.Page;
export const preloadTransactionsGridPageWhenIdle = gridPage.preloadWhenIdle;
