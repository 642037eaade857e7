import "./lib/startMark";
import "@fontsource/ibm-plex-sans/400.css";
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "@mantine/nprogress/styles.css";
import "./global.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppLayout } from "./app/AppLayout";
import { AppProviders } from "./app/AppProviders";
import { initI18n } from "./i18n";

export async function startPage(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) throw new Error("Root element not found");
  performance.mark("pelmor:evaluated");
  await initI18n().catch((e: unknown) => console.error("translations failed to start", e));
  performance.mark("pelmor:render");
  createRoot(root).render(
    <StrictMode>
      <AppProviders>
        <BrowserRouter>
          <AppLayout />
        </BrowserRouter>
      </AppProviders>
    </StrictMode>,
  );
}

void startPage();
