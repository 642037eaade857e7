// The transactions table's chunk (the grid library) is loaded when the logged-in frame is quiet
// (../../lib/pagePreload.ts), so that its first visit draws the page in the same task; the grid
// is rehearsed out of sight then too (./gridRehearsal.ts). The page has no texts of its own to load.
import { preloadablePage } from "../../lib/pagePreload";
import type { WhenQuiet } from "../../lib/quiet";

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
