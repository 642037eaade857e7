import { Route, Routes } from "react-router";
import { ComingSoonPage } from "../pages/ComingSoon/ComingSoonPage";
import { HomePage } from "../pages/Home/HomePage";

// Pages that later work fills in stand as "Coming soon" until then, so every menu entry leads
// somewhere.
const PENDING = [
  "/boxes",
  "/boxes/:boxId/wallets",
  "/boxes/:boxId/wallets/:walletId/accounts",
  "/mints",
  "/recover-seed",
  "/reports/transactions/ag",
  "/reports/transactions/perspective",
  "/topology",
  "/transfer",
];

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<HomePage />} />
      {PENDING.map((path) => (
        <Route key={path} path={path} element={<ComingSoonPage />} />
      ))}
      <Route path="/pool/cpmm" element={<ComingSoonPage />} />
      <Route path="/swap/:walletId" element={<ComingSoonPage />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
