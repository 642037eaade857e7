import { MantineProvider } from "@mantine/core";
import { Notifications, notifications } from "@mantine/notifications";
import { render, type RenderOptions } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { theme } from "../app/theme";

export function Providers({ children }: { children: ReactNode }) {
  return (
    <MantineProvider theme={testTheme} env="test">
      <Notifications />
      {children}
    </MantineProvider>
  );
}

export function renderWithProviders(ui: ReactElement, options?: RenderOptions) {
  notifications.clean();
  return render(ui, { wrapper: Providers, ...options });
}

// Tests run without animations: with reduced motion Mantine's transitions finish at once and
// leave no timer behind that could fire after a test file's window is gone.
export const testTheme = { ...theme, respectReducedMotion: true };
