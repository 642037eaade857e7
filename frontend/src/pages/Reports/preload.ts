// The transactions table's chunk (the grid library) is loaded when the logged-in frame is quiet
// (../../lib/pagePreload.ts), so that its first visit draws the page in the same task; the grid
// is rehearsed out of sight then too (./gridRehearsal.ts). The analytics page's chunk is loaded
// with its engine (./warmUp.ts), to the same end. The pages have no texts of their own to load.
import { preloadablePage } from "../../lib/pagePreload";
import type { WhenQuiet } from "../../lib/quietThread";
import { engineStart } from "./engineStart";

type GridPageModule = typeof import("./TransactionsGridPage");

const importGridPage = () => import("./TransactionsGridPage");
const gridPage = preloadablePage<GridPageModule>(importGridPage, (m) => m.TransactionsGridPage);

export const LazyTransactionsGridPage = gridPage.Page;
export const preloadTransactionsGridPageWhenIdle = (whenQuiet?: WhenQuiet): (() => void) =>
  gridPage.preloadWhenIdle(whenQuiet, () =>
    importGridPage().then((m) => {
      m.rehearseGridAhead();
      return m;
    }),
  );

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
