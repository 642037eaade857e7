import { notifications } from "@mantine/notifications";
import { render } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { AppLayout } from "../app/AppLayout";
import { loadFrame } from "../app/frameLoader";
import { newPageSession } from "../session/SessionProvider";
import { installFakeBridge, type Handler } from "./fakeBridge";
import { TestProviders } from "./render";

// The window loads the logged-in frame while the login form is shown; here it is there from the
// start, so a test's time-outs count its own work, not loading every page's module.
await loadFrame();

export const STORE_RID = 7;
export const HEX_KEY = "0123456789abcdef".repeat(4);

export function defaultHandlers(): Record<string, Handler> {
  return {
    "plugin:store|load": () => STORE_RID,
    "plugin:store|get": () => null,
    "plugin:store|set": () => null,
    "plugin:store|save": () => null,
    "plugin:webview|set_webview_zoom": () => null,
    "plugin:app|version": () => "0.3.1",
    "plugin:updater|check": () => null,
    rpc_status_cmd: () => ({ url: "http://127.0.0.1:8899", cluster: "custom", ok: true, latency_ms: 4, last_error: null }),
    unseal_database_with_encryption_key: () => null,
    db_init_with_encryption_key_cmd: () => null,
    wallet_sync_all_sol_balances: () => null,
    sync_all_accounts: () => null,
    settle_pending_transfers: () => ({ logged: 0, dropped: 0, pending: 0 }),
    settle_pending_sends: () => ({ landed: 0, dropped: 0, pending: 0 }),
    pending_sends_of_wallet: () => [],
    logout: () => null,
  };
}

function PathProbe() {
  const { pathname, search } = useLocation();
  return (
    <>
      <output data-testid="path">{pathname}</output>
      <output data-testid="search">{search}</output>
    </>
  );
}

/** The whole page as the window shows it, on a fake bridge. */
export function renderApp({
  loggedIn = false,
  path = "/",
  handlers = {},
}: { loggedIn?: boolean; path?: string; handlers?: Record<string, Handler> } = {}) {
  notifications.clean();
  const bridge = installFakeBridge({ ...defaultHandlers(), ...handlers });
  const view = render(
    <TestProviders session={loggedIn ? newPageSession() : null}>
      <MemoryRouter initialEntries={[path]}>
        <AppLayout />
        <PathProbe />
      </MemoryRouter>
    </TestProviders>,
  );
  return { bridge, ...view };
}
