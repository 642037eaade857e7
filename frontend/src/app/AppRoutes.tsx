import { Route, Routes } from "react-router";
import { BoxesPage } from "../pages/Boxes/BoxesPage";
import { ComingSoonPage } from "../pages/ComingSoon/ComingSoonPage";
import { HomePage } from "../pages/Home/HomePage";
import { MintsPage } from "../pages/Mints/MintsPage";
import { RecoverSeedPage } from "../pages/RecoverSeed/RecoverSeedPage";
import { WalletsPage } from "../pages/Wallets/WalletsPage";

// Pages that later work fills in stand as "Coming soon" until then, so every menu entry leads
// somewhere.
const PENDING = [
  "/boxes/:boxId/wallets/:walletId/accounts",
  "/reports/transactions/ag",
  "/reports/transactions/perspective",
  "/topology",
  "/transfer",
];

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<HomePage />} />
      <Route path="/boxes" element={<BoxesPage />} />
      <Route path="/boxes/:boxId/wallets" element={<WalletsPage />} />
      <Route path="/mints" element={<MintsPage />} />
      <Route path="/recover-seed" element={<RecoverSeedPage />} />
      {PENDING.map((path) => (
        <Route key={path} path={path} element={<ComingSoonPage />} />
      ))}
      <Route path="/pool/cpmm" element={<ComingSoonPage />} />
      <Route path="/swap/:walletId" element={<ComingSoonPage />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
