// The analytics page's chunk, loaded ahead with the engine (./warmUp.ts) and drawn from it by the
// route (../../lib/pagePreload.ts). It imports the page and nothing imports it back, so the page's
// loading reads one way.
import { preloadablePage } from "../../lib/pagePreload";
import { engineStart } from "./engineStart";

type AnalyticsPageModule = typeof import("./TransactionsAnalyticsPage");

// Choosing the page starts the engine's worker, which fetches its modules while the page's code loads.
export const analyticsPage = preloadablePage<AnalyticsPageModule>(
  () => {
    engineStart();
    return import("./TransactionsAnalyticsPage");
  },
  (m) => m.TransactionsAnalyticsPage,
);
