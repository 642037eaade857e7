// The transactions table's chunk (the grid library) is loaded when the logged-in frame is quiet
// (../../lib/pagePreload.ts), and the analytics page's with its engine (./warmUp.ts), so that
// their first visits draw the page in the same task. The pages have no texts of their own to load.
import { preloadablePage } from "../../lib/pagePreload";
import { engineStart } from "./engineStart";

type GridPageModule = typeof import("./TransactionsGridPage");

const gridPage = preloadablePage<GridPageModule>(() => import("./TransactionsGridPage"), (m) => m.TransactionsGridPage);

export const LazyTransactionsGridPage = gridPage.Page;
export const preloadTransactionsGridPageWhenIdle = gridPage.preloadWhenIdle;

type AnalyticsPageModule = typeof import("./TransactionsAnalyticsPage");

// Choosing the page starts the engine's worker, which fetches its modules while the page's code loads.
const analyticsPage = preloadablePage<AnalyticsPageModule>(
  () => {
    engineStart();
    return import("./TransactionsAnalyticsPage");
  },
  (m) => m.TransactionsAnalyticsPage,
);

export const LazyTransactionsAnalyticsPage = analyticsPage.Page;
export const loadTransactionsAnalyticsPage = analyticsPage.load;
