import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import i18next from "i18next";
import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge, type Handler } from "../test/fakeBridge";
import { testI18n } from "../test/i18n";
import { renderWithProviders } from "../test/render";
import { SettingsDrawer } from "./SettingsDrawer";

beforeAll(async () => {
  await testI18n();
});

function open(handlers: Record<string, Handler>) {
  const bridge = installFakeBridge({ "plugin:app|version": () => "1.4.0", ...handlers });
  const t = i18next.getFixedT("en", "app");
  const view = renderWithProviders(<SettingsDrawer t={t} opened onClose={() => {}} />);
  const reopen = (opened: boolean) => view.rerender(<SettingsDrawer t={t} opened={opened} onClose={() => {}} />);
  return { bridge, reopen };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("Sync tab", () => {
  it("shows Sync failed with the failing command's text", async () => {
    const user = userEvent.setup();
    open({
      wallet_sync_all_sol_balances: () => null,
      sync_all_accounts: () => {
        throw "1 of 3 wallets could not be synchronized: Internal error: get_token_accounts_by_owner: HTTP status 500";
      },
    });
    expect(screen.getByText("Run a sync if data looks outdated.")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Run sync" }));
    expect(await screen.findByText("Sync failed")).toBeVisible();
    expect(screen.getAllByText(/1 of 3 wallets could not be synchronized: /).length).toBeGreaterThan(0);
    expect(screen.queryByText("Sync complete")).toBeNull();
    expect(screen.queryByText("Synchronization finished successfully.")).toBeNull();
  });

  it("shows Sync complete, and ignores a second press while running", async () => {
    const user = userEvent.setup();
    const gate = deferred<null>();
    const { bridge } = open({ wallet_sync_all_sol_balances: () => gate.promise, sync_all_accounts: () => null });
    await user.click(screen.getByRole("button", { name: "Run sync" }));
    expect(await screen.findByText("Sync is running…")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Run sync" }));
    gate.resolve(null);
    expect(await screen.findByText("Synchronization finished successfully.")).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
  });
});

describe("Version tab", () => {
  it("shows (unknown) when the version cannot be read", async () => {
    const user = userEvent.setup();
    open({
      "plugin:app|version": () => {
        throw "Command plugin:app|version not allowed by ACL";
      },
    });
    await user.click(screen.getByRole("tab", { name: "Version" }));
    expect(await screen.findByText("(unknown)")).toBeVisible();
  });

  it("checks, offers and installs an update without restarting", async () => {
    const user = userEvent.setup();
    const { bridge } = open({
      "plugin:updater|check": () => ({ version: "1.5.0", body: "Fixes\nMore fixes" }),
      "plugin:updater|download_and_install": () => null,
    });
    await user.click(screen.getByRole("tab", { name: "Version" }));
    expect(await screen.findByText("1.4.0")).toBeVisible();
    const install = screen.getByRole("button", { name: "Download & Install" });
    expect(install).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText(/Update available:/)).toBeVisible();
    expect(screen.getByText("Release notes")).toBeVisible();
    expect(screen.getByText(/More fixes/)).toBeVisible();
    await user.click(install);
    expect(await screen.findByText(/\(restart app\)/)).toBeVisible();
    expect(bridge.callsOf("plugin:process|restart")).toEqual([]);
  });

  it("ignores a check while one runs, and resets when closed", async () => {
    const user = userEvent.setup();
    const gate = deferred<null>();
    const { bridge, reopen } = open({ "plugin:updater|check": () => gate.promise });
    await user.click(screen.getByRole("tab", { name: "Version" }));
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Checking…")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
    gate.resolve(null);
    expect(await screen.findByText("Up to date")).toBeVisible();
    reopen(false);
    reopen(true);
    await user.click(await screen.findByRole("tab", { name: "Version" }));
    await screen.findByText("1.4.0");
    expect(screen.queryByText("Up to date")).toBeNull();
  });

  it("says that updates are not configured when the updater has no key, never up to date or an error", async () => {
    const user = userEvent.setup();
    open({
      "plugin:updater|check": () => {
        throw "updates are not configured";
      },
    });
    await user.click(screen.getByRole("tab", { name: "Version" }));
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Updates are not configured")).toBeVisible();
    expect(screen.queryByText("Updater error")).toBeNull();
    expect(screen.queryByText("Up to date")).toBeNull();
    expect(screen.getByRole("button", { name: "Download & Install" })).toBeDisabled();
  });

  it.each([
    ["a check", "plugin:updater|check", "Failed to check for updates"],
    ["an install", "plugin:updater|download_and_install", "Failed to install update"],
  ])("shows Updater error for %s, with a fallback text", async (_name, failing, fallback) => {
    const user = userEvent.setup();
    open({
      "plugin:updater|check": () => ({ version: "2.0.0" }),
      [failing]: () => {
        throw "";
      },
    });
    await user.click(screen.getByRole("tab", { name: "Version" }));
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    if (failing.endsWith("download_and_install")) {
      await waitFor(() => expect(screen.getByRole("button", { name: "Download & Install" })).toBeEnabled());
      await user.click(screen.getByRole("button", { name: "Download & Install" }));
    }
    expect(await screen.findByText("Updater error")).toBeVisible();
    expect(screen.getByText(fallback)).toBeVisible();
  });
});
