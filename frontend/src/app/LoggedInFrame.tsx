// The frame around every page after the log-in: header, page routes, status bar and the error log.
// It is a chunk of its own, as is every page it routes to: the login form does not wait for them
// (see ./frameLoader.ts, which loads it and the pages drawn with it while the form is on screen).
import { AppShell, useComputedColorScheme } from "@mantine/core";
import i18n from "i18next";
import { Suspense, useCallback, useEffect, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useStore } from "zustand";
import { logout } from "../api/session";
import { ErrorLogDrawer } from "../components/ErrorLogDrawer/ErrorLogDrawer";
import { PageLoader } from "../components/PageLayout/PageLayout";
import { useWindowBusy } from "../lib/busyWindow";
import { errorLogStore } from "../lib/errorLog";
import { LOGIN_PATH } from "../lib/pages";
import { useSession } from "../session/SessionProvider";
import { appWindow } from "../shell/platform";
import { AppHeader, HEADER_HEIGHT } from "./AppHeader";
import { AppRoutes } from "./AppRoutes";
import { afterNextPaint } from "../lib/inFrames";
import { loadFramePageTexts } from "./pageTexts";
import { parseZoomIndex, scopeFromPath, ZOOM_OPTIONS } from "./routes";
import { StatusBar } from "./StatusBar";
import { useSteadyRouter } from "./steadyRouter";
import { startWindowDrag } from "../components/TitlePill/TitlePill";

// Above the busy overlay's veil (BusyOverlay.module.css): Logout and the window's buttons are never
// hidden by an operation that takes its time.
const ABOVE_BUSY_OVERLAY = 10000;

export function LoggedInFrame({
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
  const { navigate } = useSteadyRouter();
  const inForce = useComputedColorScheme("light");
  const appError = useStore(errorLogStore, (s) => s.current);
  const clearError = useStore(errorLogStore, (s) => s.clearError);
  const [errorOpen, setErrorOpen] = useState(false);
  const busy = useWindowBusy();

  useEffect(() => afterNextPaint(() => void loadFramePageTexts(i18n)), []);

  // Kept from one drawing to the next, so that the header's zoom and title parts are not drawn again.
  const onZoomChange = useCallback(
    (value: string | null) => {
      const i = parseZoomIndex(value);
      if (i !== null) onZoomIndex(i);
    },
    [onZoomIndex],
  );
  const onTitleDragMouseDown = useCallback((e: ReactMouseEvent) => startWindowDrag(e, appWindow), []);

  const leave = async () => {
    try {
      await logout();
    } catch {
      console.warn("backend logout failed");
    }
    navigate(LOGIN_PATH);
    setSession(null);
  };

  return (
    <AppShell header={{ height: HEADER_HEIGHT }} footer={{ height: 28 }} padding="md" h="100%">
      <AppShell.Header style={busy ? { zIndex: ABOVE_BUSY_OVERLAY } : undefined}>
        <AppHeader
          zoomIndex={zoomIndex}
          zoomOptions={ZOOM_OPTIONS}
          onZoomChange={onZoomChange}
          scopeFromPath={scopeFromPath}
          appError={appError}
          onOpenErrorDrawer={() => setErrorOpen(true)}
          colorScheme={inForce}
          onToggleColorScheme={toggleScheme}
          onOpenSettings={openSettings}
          onLogout={() => void leave()}
          onTitleDragMouseDown={onTitleDragMouseDown}
          appWindow={appWindow}
        />
      </AppShell.Header>
      <AppShell.Main>
        <Suspense fallback={<PageLoader />}>
          <AppRoutes />
        </Suspense>
      </AppShell.Main>
      <AppShell.Footer>
        <StatusBar />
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
