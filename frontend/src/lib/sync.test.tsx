import { screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import i18next from "i18next";
import { installFakeBridge } from "../test/fakeBridge";
import { testI18n } from "../test/i18n";
import { renderWithProviders } from "../test/render";
import { runFullSync } from "./sync";

const ok = () => null;
const fail = (text: string) => () => {
  throw text;
};

beforeAll(async () => {
  await testI18n();
});

describe("runFullSync", () => {
  it.each([
    ["all", ["wallet_sync_all_sol_balances", "sync_all_accounts"]],
    ["wallet", ["wallet_sync_all_sol_balances"]],
    ["account", ["sync_all_accounts"]],
    ["everything", []],
  ])("scope %s starts %j", async (scope, want) => {
    const fake = installFakeBridge({ wallet_sync_all_sol_balances: ok, sync_all_accounts: ok });
    await expect(runFullSync({ scope, silent: true })).resolves.toEqual({ ok: true });
    expect(fake.calls.map((c) => c.cmd)).toEqual(want);
  });

  it("collects both failures in start order and names them in one red notice", async () => {
    installFakeBridge({
      wallet_sync_all_sol_balances: fail("This App hasn't been unsealed yet. ??????"),
      sync_all_accounts: fail("rpc down"),
    });
    renderWithProviders(<div />);
    const result = await runFullSync();
    expect(result).toEqual({ ok: false, errors: ["This App hasn't been unsealed yet. ??????", "rpc down"] });
    expect(await screen.findByText("Sync failed: This App hasn't been unsealed yet. ?????? | rpc down")).toBeVisible();
  });

  it("keeps the other command's failure when one succeeds", async () => {
    installFakeBridge({ wallet_sync_all_sol_balances: ok, sync_all_accounts: fail("accounts broke") });
    await expect(runFullSync({ silent: true })).resolves.toEqual({ ok: false, errors: ["accounts broke"] });
  });

  it("uses the caller's texts, and the built-in ones where its namespace has none", async () => {
    installFakeBridge({ wallet_sync_all_sol_balances: ok, sync_all_accounts: ok });
    renderWithProviders(<div />);
    await runFullSync({ t: i18next.getFixedT("en", "lp") });
    expect(await screen.findByText("Token accounts synchronized")).toBeVisible();
    await runFullSync({ t: i18next.getFixedT("en", "mnu") });
    expect(await screen.findByText("Sync completed")).toBeVisible();
  });

  it("shows nothing when silent, in either outcome", async () => {
    installFakeBridge({ wallet_sync_all_sol_balances: ok, sync_all_accounts: fail("x") });
    renderWithProviders(<div />);
    await runFullSync({ scope: "wallet", silent: true });
    await runFullSync({ scope: "account", silent: true });
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});
