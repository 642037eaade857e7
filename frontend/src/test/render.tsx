import { notifications } from "@mantine/notifications";
import { render, screen, type RenderOptions } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { AppProviders } from "../app/AppProviders";
import { theme } from "../lib/theme";
import type { PageSession } from "../session/SessionProvider";

// Tests run without animations: with reduced motion Mantine's transitions finish at once and
// leave no timer behind that could fire after a test file's window is gone.
export const testTheme = { ...theme, respectReducedMotion: true };

// A loaded machine (the suite runs beside the C++ build) can take longer than the window's 4 s
// between a notice and the assertion on it.
const TEST_NOTICE_AUTO_CLOSE_MS = 20_000;

/** The app's own providers as the tests use them: the test theme, no transitions or portals. */
export function TestProviders({ children, session = null }: { children: ReactNode; session?: PageSession | null }) {
  return (
    <AppProviders theme={testTheme} env="test" initialSession={session} noticeAutoCloseMs={TEST_NOTICE_AUTO_CLOSE_MS}>
      {children}
    </AppProviders>
  );
}

export function renderWithProviders(ui: ReactElement, options?: RenderOptions) {
  notifications.clean();
  return render(ui, { wrapper: TestProviders, ...options });
}

/** The notice (a Mantine notification) whose title is `title`. */
export async function findNotice(title: string): Promise<HTMLElement> {
  const heading = await screen.findByText(title, { selector: ".mantine-Notification-title" });
  return heading.closest<HTMLElement>("[role=alert]")!;
}

/**
 * The elements of a grid cell (the card `article` and all it holds, with the cell around it) that
 * carry an inline style: the web view keeps what it resolved for such an element after the
 * element is gone, so a card of a long list must have none.
 */
export function inlineStyledInCell(card: HTMLElement): string[] {
  const cell = card.parentElement?.parentElement ?? card;
  return [cell, ...cell.querySelectorAll("*")].filter((e) => e.hasAttribute("style")).map((e) => `${e.tagName} ${e.getAttribute("style")}`);
}
