import { useComputedColorScheme, useMantineColorScheme } from "@mantine/core";
import { lazy, Suspense, use, useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { LoginPage } from "../pages/Login/LoginPage";
import { broadcastRefresh } from "../lib/refresh";
import { useSession } from "../session/SessionProvider";
import { setZoom } from "../shell/platform";
import { useAutoUpdateCheck } from "../settings/autoUpdate";
import { afterNextPaint } from "../lib/inFrames";
import { loadedFrame, loadFrame } from "./frameLoader";
import { MENU_BUTTON_ID, type HotkeyAction } from "./hotkeys";
import type { LoggedInFrame as Frame } from "./LoggedInFrame";
import { DEFAULT_ZOOM_INDEX, scopeFromPath, ZOOM_LEVELS } from "./routes";
import { SteadyRouterProvider, useSteadyRouter } from "./steadyRouter";
import { useAppHotkeys } from "./useAppHotkeys";

type FrameProps = Parameters<typeof Frame>[0];

// Drawn from the loaded module at once; before that, waits for it inside the caller's boundary.
function LoggedIn(props: FrameProps) {
  const { LoggedInFrame } = loadedFrame() ?? use(loadFrame());
  return <LoggedInFrame {...props} />;
}

const SettingsDrawer = lazy(() => import("../settings/SettingsDrawer").then((m) => ({ default: m.SettingsDrawer })));

// Takes its translations itself. It is loaded, with its texts, when first opened and waits for
// them inside a boundary of its own: on the login page the form must not wait for them.
function Settings({ opened, onClose }: { opened: boolean; onClose: () => void }) {
  const { t } = useTranslation("app");
  return <SettingsDrawer t={t} opened={opened} onClose={onClose} />;
}

/** The whole window below the router: the login page, or the logged-in frame and its pages. */
export function AppLayout() {
  return (
    <SteadyRouterProvider>
      <Layout />
    </SteadyRouterProvider>
  );
}

// Drawn again by what it shows (the session, the zoom, the scheme), never by a move between pages.
function Layout() {
  const { isAuthenticated } = useSession();
  const { navigate, pathname } = useSteadyRouter();
  const { setColorScheme } = useMantineColorScheme();
  const inForce = useComputedColorScheme("light");
  const [zoomIndex, setZoomIndex] = useState(DEFAULT_ZOOM_INDEX);
  const [settingsOpen, setSettingsOpen] = useState(false);
  // Mounted from the first opening on, so that closing it keeps its closing transition.
  const [settingsMounted, setSettingsMounted] = useState(false);
  const openSettings = useCallback(() => {
    setSettingsMounted(true);
    setSettingsOpen(true);
  }, []);

  useAutoUpdateCheck(isAuthenticated);

  useEffect(() => {
    setZoom(ZOOM_LEVELS[zoomIndex]! / 100).catch(() => console.warn("zoom set failed"));
  }, [zoomIndex]);

  // The frame and its pages are loaded while the login form is on screen, once it has been drawn.
  useEffect(() => {
    if (isAuthenticated || loadedFrame() !== null) return;
    return afterNextPaint(() => void loadFrame().catch(() => console.warn("the pages' script failed to load")));
  }, [isAuthenticated]);

  // Both toggles judge by the scheme in force, so the first press always changes the look.
  const toggleScheme = useCallback(() => setColorScheme(inForce === "dark" ? "light" : "dark"), [inForce, setColorScheme]);

  useAppHotkeys((action: HotkeyAction) => {
    switch (action.kind) {
      case "menu": {
        const button = document.getElementById(MENU_BUTTON_ID);
        button?.focus();
        button?.click();
        return;
      }
      case "go":
        navigate(action.path);
        return;
      case "refresh":
        broadcastRefresh(scopeFromPath(pathname()));
        return;
      case "toggleScheme":
        toggleScheme();
        return;
      case "settings":
        openSettings();
        return;
      case "back":
        navigate(-1);
        return;
      case "forward":
        navigate(1);
        return;
    }
  });

  // The settings drawer belongs to both states: Ctrl+, opens it on the login page as well.
  return (
    <Suspense fallback={null}>
      {isAuthenticated ? (
        <Suspense fallback={<PageLoader />}>
          <LoggedIn zoomIndex={zoomIndex} onZoomIndex={setZoomIndex} openSettings={openSettings} toggleScheme={toggleScheme} />
        </Suspense>
      ) : (
        <LoginPage />
      )}
      {settingsMounted && (
        <Suspense fallback={null}>
          <Settings opened={settingsOpen} onClose={() => setSettingsOpen(false)} />
        </Suspense>
      )}
    </Suspense>
  );
}
