import { Suspense, useEffect, type ComponentType, type ReactNode } from "react";
import { Route, Routes } from "react-router";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { preloadablePage } from "../lib/pagePreload";
import { PAGE_ROWS, PAGES, type PageId } from "../lib/pages";
import { TokenAccountsPage } from "../pages/Accounts/TokenAccountsPage";
import { BoxesPage } from "../pages/Boxes/BoxesPage";
import { ComingSoonPage } from "../pages/ComingSoon/ComingSoonPage";
import { HomePage } from "../pages/Home/HomePage";
import { MintsPage } from "../pages/Mints/MintsPage";
import { RecoverSeedPage } from "../pages/RecoverSeed/RecoverSeedPage";
import { analyticsPage } from "../pages/Reports/analyticsChunk";
import { TransferPage } from "../pages/Transfer/TransferPage";
import { WalletsPage } from "../pages/Wallets/WalletsPage";

// The graph, grid and analytics libraries are large: their pages load in chunks of their own
// when first opened, so the login page and the start-up never pay for them. The graph's and the
// grid's chunks are also loaded when the logged-in frame is quiet (the grid is then rehearsed out
// of sight, ../pages/Reports/gridRehearsal.ts), and the analytics' with its engine
// (../pages/Reports/warmUp.ts), so that their first visits find them ready.

const topology = preloadablePage(
  () => import("../pages/Topology/TopologyPage"),
  (m) => m.TopologyPage,
  PAGES.topology.texts.names,
);

const importGridPage = () => import("../pages/Reports/TransactionsGridPage");
const transactionsGrid = preloadablePage(importGridPage, (m) => m.TransactionsGridPage);
const rehearsedGridPage = () =>
  importGridPage().then((m) => {
    m.rehearseGridAhead();
    return m;
  });

const later = (Page: ComponentType) => (
  <Suspense fallback={<PageLoader />}>
    <Page />
  </Suspense>
);

interface PageElement {
  element: ReactNode;
  /** Loads the page's chunk when the logged-in frame is quiet; answers the function that drops the wait. */
  loadAhead?: () => () => void;
}

/** What each page of the table draws, and how its code is loaded ahead. */
export const PAGE_ELEMENTS: Record<PageId, PageElement> = {
  home: { element: <HomePage /> },
  boxes: { element: <BoxesPage /> },
  mints: { element: <MintsPage /> },
  transfer: { element: <TransferPage /> },
  pool: { element: <ComingSoonPage /> },
  recoverSeed: { element: <RecoverSeedPage /> },
  transactionsGrid: {
    element: later(transactionsGrid.Page),
    loadAhead: () => transactionsGrid.preloadWhenIdle(undefined, rehearsedGridPage),
  },
  transactionsAnalytics: { element: later(analyticsPage.Page) },
  topology: { element: later(topology.Page), loadAhead: () => topology.preloadWhenIdle() },
  wallets: { element: <WalletsPage /> },
  accounts: { element: <TokenAccountsPage /> },
  swap: { element: <ComingSoonPage /> },
};

export function AppRoutes() {
  useEffect(() => {
    const drops = Object.values(PAGE_ELEMENTS).flatMap(({ loadAhead }) => (loadAhead ? [loadAhead()] : []));
    return () => drops.forEach((drop) => drop());
  }, []);
  return (
    <Routes>
      {PAGE_ROWS.map(([id, row]) => (
        <Route key={id} path={row.route} element={PAGE_ELEMENTS[id].element} />
      ))}
      <Route path="*" element={null} />
    </Routes>
  );
}
