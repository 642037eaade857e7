import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { initI18n } from "../i18n";
import { AppLayout } from "./AppLayout";
import { AppProviders } from "./AppProviders";

/**
 * Starts the translations, then draws the page into `container` at once: the first screen is
 * in the document when this resolves.
 */
export async function startPage(container: HTMLElement | null = document.getElementById("root")): Promise<Root> {
  if (!container) throw new Error("Root element not found");
  performance.mark("pelmor:evaluated");
  await initI18n().catch((e: unknown) => console.error("translations failed to start", e));
  performance.mark("pelmor:render");
  const root = createRoot(container);
  // In this task, not in one the scheduler queues: between the two the web view would style,
  // lay out and paint a frame of the boot card, and then do it all again for the form.
  flushSync(() =>
    root.render(
      <StrictMode>
        <AppProviders>
          <BrowserRouter>
            <AppLayout />
          </BrowserRouter>
        </AppProviders>
      </StrictMode>,
    ),
  );
  return root;
}
