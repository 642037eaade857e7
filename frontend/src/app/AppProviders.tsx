// Everything a page needs around it, in one place for the window and for the tests: the UI
// library with the theme, the navigation progress bar, the notices, the modal manager and the
// page session. The router is left to the caller (browser history in the window, memory in tests).
//
//   <AppProviders><BrowserRouter><AppLayout /></BrowserRouter></AppProviders>
//   render(ui, { wrapper: TestProviders })   // see src/test/render.tsx
import { MantineProvider, type MantineThemeOverride } from "@mantine/core";
import { ModalsProvider } from "@mantine/modals";
import { Notifications } from "@mantine/notifications";
import { NavigationProgress } from "@mantine/nprogress";
import { useEffect, useState, type ReactNode } from "react";
import { SessionProvider, type PageSession } from "../session/SessionProvider";
import { afterNextPaint } from "../lib/inFrames";
import { theme as appTheme } from "../lib/theme";
import classes from "./Notices.module.css";

export const NOTICE_AUTO_CLOSE_MS = 4000;
export const NOTICE_LIMIT = 5;

export interface AppProvidersProps {
  children: ReactNode;
  theme?: MantineThemeOverride;
  /** "test" turns off the UI library's transitions and portals. */
  env?: "default" | "test";
  initialSession?: PageSession | null;
  noticeAutoCloseMs?: number;
}

// The progress bar and the notices draw nothing until something is announced, yet building them
// (portals and transition groups) is a good part of a first render: in the window they are built
// once the first page has been painted. What is announced before then waits in their stores and
// shows as soon as they are there. In tests they are there from the start.
function Announcements({ env, autoClose }: { env: "default" | "test"; autoClose: number }) {
  const [mounted, setMounted] = useState(env === "test");
  useEffect(() => (mounted ? undefined : afterNextPaint(() => setMounted(true))), [mounted]);
  if (!mounted) return null;
  return (
    <>
      <NavigationProgress color="violet" />
      <Notifications className={classes.notices} position="top-right" autoClose={autoClose} limit={NOTICE_LIMIT} />
    </>
  );
}

export function AppProviders({
  children,
  theme = appTheme,
  env = "default",
  initialSession = null,
  noticeAutoCloseMs = NOTICE_AUTO_CLOSE_MS,
}: AppProvidersProps) {
  return (
    <MantineProvider theme={theme} defaultColorScheme="auto" env={env}>
      <Announcements env={env} autoClose={noticeAutoCloseMs} />
      <ModalsProvider>
        <SessionProvider initial={initialSession}>{children}</SessionProvider>
      </ModalsProvider>
    </MantineProvider>
  );
}
