import { AppShell, useComputedColorScheme, useMantineColorScheme } from "@mantine/core";
import { lazy, Suspense, useCallback, useEffect, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { useStore } from "zustand";
import { ErrorLogDrawer } from "../components/ErrorLogDrawer/ErrorLogDrawer";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { LoginPage } from "../pages/Login/LoginPage";
import { logout } from "../api/session";
import { errorLogStore } from "../lib/errorLog";
import { broadcastRefresh } from "../lib/refresh";
import { useSession } from "../session/SessionProvider";
import { appWindow, setZoom } from "../shell/platform";
import { useAutoUpdateCheck } from "../settings/autoUpdate";
import { AppHeader, HEADER_HEIGHT } from "./AppHeader";
import { AppRoutes } from "./AppRoutes";
import type { HotkeyAction } from "./hotkeys";
import { MENU_BUTTON_ID } from "./MainMenu";
import { DEFAULT_ZOOM_INDEX, parseZoomIndex, scopeFromPath, ZOOM_LEVELS, ZOOM_OPTIONS } from "./routes";
import { StatusBar } from "./StatusBar";
import { startWindowDrag } from "./TitlePill";
import { useAppHotkeys } from "./useAppHotkeys";
import { useRpcStatus } from "./useRpcStatus";

function historyIndex(): number {
  const state: unknown = window.history.state;
  if (typeof state === "object" && state !== null && "idx" in state) {
    const idx = (state as { idx: unknown }).idx;
    if (typeof idx === "number") return idx;
  }
  return 0;
}

function LoggedInFrame({
  zoomIndex,
  onZoomIndex,
  openSettings,
  toggleScheme,
}: {
  zoomIndex: number;
  onZoomIndex: (i: number) => void;
  openSettings: () => void;
  toggleScheme: () => void;
}) {
  const { setSession } = useSession();
  const navigate = useNavigate();
  const location = useLocation();
  const inForce = useComputedColorScheme("light");
  const appError = useStore(errorLogStore, (s) => s.current);
  const clearError = useStore(errorLogStore, (s) => s.clearError);
  const [errorOpen, setErrorOpen] = useState(false);
  const [nav, setNav] = useState({ back: false, forward: false });
  const rpcStatus = useRpcStatus(true);

  useEffect(() => {
    const idx = historyIndex();
    setNav({ back: idx > 0, forward: idx < window.history.length - 1 });
  }, [location]);

  const leave = async () => {
    try {
      await logout();
    } catch {
      console.warn("backend logout failed");
    }
    navigate("/login");
    setSession(null);
  };

  return (
    <AppShell header={{ height: HEADER_HEIGHT }} footer={{ height: 28 }} padding="md" h="100%">
      <AppShell.Header>
        <AppHeader
          canGoBack={nav.back}
          canGoForward={nav.forward}
          zoomIndex={zoomIndex}
          zoomOptions={ZOOM_OPTIONS}
          onBack={() => navigate(-1)}
          onForward={() => navigate(1)}
          onZoomChange={(value) => {
            const i = parseZoomIndex(value);
            if (i !== null) onZoomIndex(i);
          }}
          scopeFromPath={scopeFromPath}
          appError={appError}
          onOpenErrorDrawer={() => setErrorOpen(true)}
          colorScheme={inForce}
          onToggleColorScheme={toggleScheme}
          onOpenSettings={openSettings}
          onLogout={() => void leave()}
          onTitleDragMouseDown={(e: ReactMouseEvent) => startWindowDrag(e, appWindow)}
          appWindow={appWindow}
        />
      </AppShell.Header>
      <AppShell.Main>
        <Suspense fallback={<PageLoader />}>
          <AppRoutes />
        </Suspense>
      </AppShell.Main>
      <AppShell.Footer>
        <StatusBar rpcStatus={rpcStatus} />
      </AppShell.Footer>
      <ErrorLogDrawer
        opened={errorOpen && appError !== null}
        error={appError}
        onClose={() => {
          setErrorOpen(false);
          clearError();
        }}
      />
    </AppShell>
  );
}

const SettingsDrawer = lazy(() => import("../settings/SettingsDrawer").then((m) => ({ default: m.SettingsDrawer })));

// Takes its translations itself. It is loaded, with its texts, when first opened and waits for
// them inside a boundary of its own: on the login page the form must not wait for them.
function Settings({ opened, onClose }: { opened: boolean; onClose: () => void }) {
  const { t } = useTranslation("app");
  return <SettingsDrawer t={t} opened={opened} onClose={onClose} />;
}

export function AppLayout() {
  const { isAuthenticated } = useSession();
  const navigate = useNavigate();
  const { pathname } = useLocation();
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
        broadcastRefresh(scopeFromPath(pathname));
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
        <LoggedInFrame
          zoomIndex={zoomIndex}
          onZoomIndex={setZoomIndex}
          openSettings={openSettings}
          toggleScheme={toggleScheme}
        />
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
