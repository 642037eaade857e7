import { Route, Routes } from "react-router";
import { TokenAccountsPage } from "../pages/Accounts/TokenAccountsPage";
import { BoxesPage } from "../pages/Boxes/BoxesPage";
import { ComingSoonPage } from "../pages/ComingSoon/ComingSoonPage";
import { HomePage } from "../pages/Home/HomePage";
import { RecoverSeedPage } from "../pages/RecoverSeed/RecoverSeedPage";
import { TransferPage } from "../pages/Transfer/TransferPage";
import { WalletsPage } from "../pages/Wallets/WalletsPage";

// Pages that later work fills in stand as "Coming soon" until then, so every menu entry leads
// somewhere.
const PENDING = [
  "/mints",
  "/reports/transactions/ag",
  "/reports/transactions/perspective",
  "/topology",
];

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<HomePage />} />
      <Route path="/boxes" element={<BoxesPage />} />
      <Route path="/boxes/:boxId/wallets" element={<WalletsPage />} />
      <Route path="/recover-seed" element={<RecoverSeedPage />} />
      <Route path="/boxes/:boxId/wallets/:walletId/accounts" element={<TokenAccountsPage />} />
      <Route path="/transfer" element={<TransferPage />} />
      {PENDING.map((path) => (
        <Route key={path} path={path} element={<ComingSoonPage />} />
      ))}
      <Route path="/pool/cpmm" element={<ComingSoonPage />} />
      <Route path="/swap/:walletId" element={<ComingSoonPage />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
