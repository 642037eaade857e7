import { Suspense, useEffect, type ReactNode } from "react";
import { Route, Routes } from "react-router";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { TokenAccountsPage } from "../pages/Accounts/TokenAccountsPage";
import { BoxesPage } from "../pages/Boxes/BoxesPage";
import { ComingSoonPage } from "../pages/ComingSoon/ComingSoonPage";
import { HomePage } from "../pages/Home/HomePage";
import { MintsPage } from "../pages/Mints/MintsPage";
import { RecoverSeedPage } from "../pages/RecoverSeed/RecoverSeedPage";
import {
  LazyTransactionsAnalyticsPage as TransactionsAnalyticsPage,
  LazyTransactionsGridPage as TransactionsGridPage,
  preloadTransactionsGridPageWhenIdle,
} from "../pages/Reports/preload";
import { LazyTopologyPage as TopologyPage, preloadTopologyPageWhenIdle } from "../pages/Topology/preload";
import { TransferPage } from "../pages/Transfer/TransferPage";
import { WalletsPage } from "../pages/Wallets/WalletsPage";

// The graph, grid and analytics libraries are large: their pages load in chunks of their own
// when first opened, so the login page and the start-up never pay for them. The graph's and the
// grid's chunks are also loaded when the logged-in frame is quiet, and the analytics' with its
// engine (../pages/Reports/warmUp.ts), so that their first visits find them ready.

const later = (page: ReactNode) => <Suspense fallback={<PageLoader />}>{page}</Suspense>;

export function AppRoutes() {
  useEffect(() => preloadTopologyPageWhenIdle(), []);
  useEffect(() => preloadTransactionsGridPageWhenIdle(), []);
  return (
    <Routes>
      <Route path="/" element={<HomePage />} />
      <Route path="/boxes" element={<BoxesPage />} />
      <Route path="/boxes/:boxId/wallets" element={<WalletsPage />} />
      <Route path="/mints" element={<MintsPage />} />
      <Route path="/recover-seed" element={<RecoverSeedPage />} />
      <Route path="/topology" element={later(<TopologyPage />)} />
      <Route path="/reports/transactions/ag" element={later(<TransactionsGridPage />)} />
      <Route path="/reports/transactions/perspective" element={later(<TransactionsAnalyticsPage />)} />
      <Route path="/boxes/:boxId/wallets/:walletId/accounts" element={<TokenAccountsPage />} />
      <Route path="/transfer" element={<TransferPage />} />
      <Route path="/pool/cpmm" element={<ComingSoonPage />} />
      <Route path="/swap/:walletId" element={<ComingSoonPage />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
