import { Suspense, useEffect } from "react";
import { Route, Routes, useLocation } from "react-router";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { pageCode, preloadQuietPages } from "../lib/pageCode";
import { PAGE_ROWS } from "../lib/pages";
import { quietThread } from "../lib/quietThread";
import { pageLeft } from "../shell/platform";
import "./pageModules";

// Every page is drawn from its row's module. Those loaded with the frame are there before it is
// drawn, so their loader is never shown; the graph's, the grid's and the analytics' are large and
// load in chunks of their own when first opened, so the login page and the start-up never pay
// for them. The graph's and the grid's are also loaded when the logged-in frame is quiet (the
// grid is then rehearsed out of sight, ../pages/Reports/gridRehearsal.ts), and the analytics'
// with its engine (../pages/Reports/warmUp.ts), so that their first visits find them ready.

// The page left by a move (the login page, too, when the frame comes) is told to the script
// engine once the window is quiet; a move before then drops the wait, so a run of moves tells it once.
function PageLeft() {
  const { pathname } = useLocation();
  useEffect(() => quietThread(pageLeft), [pathname]);
  return null;
}

export function AppRoutes() {
  useEffect(() => preloadQuietPages(), []);
  return (
    <>
      <PageLeft />
      <Routes>
        {PAGE_ROWS.map(([id, row]) => {
          const { Page } = pageCode(id);
          return (
            <Route
              key={id}
              path={row.route}
              element={
                <Suspense fallback={<PageLoader />}>
                  <Page />
                </Suspense>
              }
            />
          );
        })}
        <Route path="*" element={null} />
      </Routes>
    </>
  );
}
