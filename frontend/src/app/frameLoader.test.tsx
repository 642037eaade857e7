// The login form without the logged-in frame's module: the module is held back here until the
// test lets it load, as a slow load in the window would be.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { testI18n } from "../test/i18n";
import { TestProviders } from "../test/render";
import { AppLayout } from "./AppLayout";
import { loadedFrame } from "./frameLoader";

const frame = vi.hoisted(() => {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  return { requested: false, released, release };
});

vi.mock("./LoggedInFrame", async (importOriginal) => {
  frame.requested = true;
  await frame.released;
  return importOriginal();
});

beforeAll(async () => {
  await testI18n();
});

describe("the logged-in frame's module", () => {
  it("is loaded after the login form is drawn, and a log-in before it has arrived waits for it", async () => {
    installFakeBridge({
      "plugin:store|load": () => 1,
      "plugin:store|get": () => "/home/u/pelmor.db",
      "plugin:webview|set_webview_zoom": () => null,
      "plugin:app|version": () => "0.3.1",
      "plugin:updater|check": () => null,
      rpc_status_cmd: () => ({ url: "http://127.0.0.1:8899", cluster: "custom", ok: true, latency_ms: 4, last_error: null }),
      unseal_database_with_encryption_key: () => null,
      wallet_sync_all_sol_balances: () => null,
      sync_all_accounts: () => null,
    });
    render(
      <TestProviders>
        <MemoryRouter>
          <AppLayout />
        </MemoryRouter>
      </TestProviders>,
    );
    expect(document.querySelector("form input[type=password]")).not.toBeNull();
    expect(frame.requested).toBe(false);
    await waitFor(() => expect(frame.requested).toBe(true));

    const user = userEvent.setup();
    expect(await screen.findByText("/home/u/pelmor.db")).toBeVisible();
    await user.click(screen.getByLabelText("Encryption key or password"));
    await user.paste("0123456789abcdef".repeat(4));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.querySelector("form input[type=password]")).toBeNull());
    expect(document.querySelector(".mantine-Loader-root")).not.toBeNull();
    expect(screen.queryByRole("button", { name: "Logout" })).toBeNull();
    expect(loadedFrame()).toBeNull();

    frame.release();
    expect(await screen.findByRole("button", { name: "Logout" })).toBeVisible();
    expect(loadedFrame()).not.toBeNull();
  });
});
