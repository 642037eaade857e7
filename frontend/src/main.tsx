import "@fontsource/ibm-plex-sans/400.css";
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "@mantine/nprogress/styles.css";
import "./global.css";
import { MantineProvider } from "@mantine/core";
import { ModalsProvider } from "@mantine/modals";
import { Notifications } from "@mantine/notifications";
import { NavigationProgress } from "@mantine/nprogress";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppLayout } from "./app/AppLayout";
import { theme } from "./app/theme";
import { initI18n } from "./i18n";
import { SessionProvider } from "./session/SessionProvider";

export async function startPage(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) throw new Error("Root element not found");
  await initI18n().catch((e: unknown) => console.error("translations failed to start", e));
  createRoot(root).render(
    <StrictMode>
      <MantineProvider theme={theme} defaultColorScheme="auto">
        <NavigationProgress color="violet" />
        <Notifications position="top-right" autoClose={4000} limit={5} />
        <ModalsProvider>
          <SessionProvider>
            <BrowserRouter>
              <AppLayout />
            </BrowserRouter>
          </SessionProvider>
        </ModalsProvider>
      </MantineProvider>
    </StrictMode>,
  );
}

void startPage();
