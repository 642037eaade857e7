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
import type { ReactNode } from "react";
import { SessionProvider, type PageSession } from "../session/SessionProvider";
import { theme as appTheme } from "./theme";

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

export function AppProviders({
  children,
  theme = appTheme,
  env = "default",
  initialSession = null,
  noticeAutoCloseMs = NOTICE_AUTO_CLOSE_MS,
}: AppProvidersProps) {
  return (
    <MantineProvider theme={theme} defaultColorScheme="auto" env={env}>
      <NavigationProgress color="violet" />
      <Notifications position="top-right" autoClose={noticeAutoCloseMs} limit={NOTICE_LIMIT} />
      <ModalsProvider>
        <SessionProvider initial={initialSession}>{children}</SessionProvider>
      </ModalsProvider>
    </MantineProvider>
  );
}
