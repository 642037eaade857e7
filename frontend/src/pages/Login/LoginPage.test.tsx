import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it } from "vitest";
import { HEX_KEY, renderApp, STORE_RID } from "../../test/app";
import { testI18n } from "../../test/i18n";

beforeAll(async () => {
  await testI18n();
});

const DB = "/home/u/pelmor.db";
const storedPath = { "plugin:store|get": (a: Record<string, unknown>) => (a.key === "db_path" ? DB : null) };
const keyField = () => screen.getByLabelText("Encryption key or password");

describe("LoginPage", () => {
  it("without a stored path asks for a database and cannot submit", async () => {
    const { bridge } = renderApp();
    expect(await screen.findByText("none selected")).toBeVisible();
    const submit = await screen.findByRole("button", { name: "Please select DB" });
    await waitFor(() => expect(submit).toBeDisabled());
    expect(keyField()).toHaveFocus();
    expect(bridge.callsOf("plugin:store|load")).toEqual([{ path: "store.json" }]);
    expect(bridge.callsOf("plugin:store|get")).toEqual([{ rid: STORE_RID, key: "db_path" }]);
  });

  it("keeps working when the store cannot be read", async () => {
    renderApp({
      handlers: {
        "plugin:store|load": () => {
          throw "store open error: Permission denied";
        },
      },
    });
    const submit = await screen.findByRole("button", { name: "Please select DB" });
    await waitFor(() => expect(submit).toBeDisabled());
    expect(screen.getByRole("button", { name: "Select existing DB" })).toBeEnabled();
  });

  it("logs in with the trimmed key, starts the session, the full sync and the settlement of unsettled sends", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ handlers: storedPath });
    expect(await screen.findByText(DB)).toBeVisible();
    await user.click(keyField());
    await user.paste(`  ${HEX_KEY.toUpperCase()}  `);
    await user.keyboard("{Enter}");
    expect(await screen.findByRole("button", { name: "Logout" })).toBeVisible();
    expect(bridge.callsOf("unseal_database_with_encryption_key")).toEqual([{ encryptionKey: HEX_KEY.toUpperCase() }]);
    expect(await screen.findByText("Logged in")).toBeVisible();
    expect(await screen.findByText("Token accounts synchronized")).toBeVisible();
    expect(bridge.callsOf("wallet_sync_all_sol_balances")).toHaveLength(1);
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(bridge.callsOf("settle_pending_transfers")).toHaveLength(1);
    expect(bridge.callsOf("settle_pending_sends")).toHaveLength(1);
  });

  it("names the wallets a sync could not read as a failure, never as synchronized", async () => {
    const user = userEvent.setup();
    const unread = "2 of 2 wallets could not be synchronized: Internal error: get_token_accounts_by_owner: HTTP status 500";
    const { bridge } = renderApp({
      handlers: {
        ...storedPath,
        sync_all_accounts: () => {
          throw unread;
        },
      },
    });
    await screen.findByText(DB);
    await user.type(keyField(), HEX_KEY);
    await user.keyboard("{Enter}");
    expect(await screen.findByText(`Account sync failed: ${unread}`)).toBeVisible();
    expect(screen.queryByText("Token accounts synchronized")).toBeNull();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
  });

  it("shows the back end's text twice for a wrong key and keeps the key", async () => {
    const user = userEvent.setup();
    const text = "Unseal failure: migration error: file is not a database";
    renderApp({
      handlers: {
        ...storedPath,
        unseal_database_with_encryption_key: () => {
          throw text;
        },
      },
    });
    await screen.findByText(DB);
    await user.type(keyField(), "Wrong-Pass1");
    await user.click(screen.getByRole("button", { name: "Login" }));
    expect(await screen.findByText(`Login failed: ${text}`)).toBeVisible();
    expect(screen.getByText(text)).toBeVisible();
    expect(keyField()).toHaveValue("Wrong-Pass1");
    expect(screen.queryByRole("button", { name: "Logout" })).toBeNull();
  });

  it.each([
    ["", "Please enter a key or password"],
    ["abc", "Password must be at least 8 characters"],
    ["Abcd 1234!", "Password must not contain spaces"],
    ["Abcd1234", "Password must include at least 1 special character"],
  ])("refuses %j before calling the back end", async (typed, message) => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ handlers: storedPath });
    await screen.findByText(DB);
    if (typed) await user.type(keyField(), typed);
    await user.click(screen.getByRole("button", { name: "Login" }));
    expect(await screen.findByText(message)).toBeVisible();
    expect(bridge.callsOf("unseal_database_with_encryption_key")).toEqual([]);
    await user.type(keyField(), "x");
    expect(screen.queryByText(message)).toBeNull();
  });

  it("picks an existing database, and a cancelled dialog changes nothing", async () => {
    const user = userEvent.setup();
    let answer: string | null = null;
    const { bridge } = renderApp({ handlers: { "plugin:dialog|open": () => answer } });
    await screen.findByText("none selected");
    await user.click(screen.getByRole("button", { name: "Select existing DB" }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toEqual({
      filters: [{ name: "SQLite", extensions: ["db", "sqlite", "sqlite3"] }],
      multiple: false,
      directory: false,
    });
    expect(bridge.callsOf("plugin:store|set")).toEqual([]);
    expect(screen.getByText("none selected")).toBeVisible();

    answer = "/data/other.sqlite";
    await user.click(screen.getByRole("button", { name: "Select existing DB" }));
    expect(await screen.findByText("Database connected")).toBeVisible();
    expect(screen.getByText("/data/other.sqlite")).toBeVisible();
    expect(bridge.callsOf("plugin:store|set")).toEqual([{ rid: STORE_RID, key: "db_path", value: "/data/other.sqlite" }]);
    expect(bridge.callsOf("plugin:store|save")).toEqual([{ rid: STORE_RID }]);
    expect(screen.getByRole("button", { name: "Login" })).toBeEnabled();
  });

  it("creates a database with a generated key, then returns to the login form", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ handlers: { "plugin:dialog|save": () => "/home/u/new.db" } });
    await screen.findByText("none selected");
    await user.click(screen.getByRole("button", { name: "Create new DB" }));
    expect(screen.getByRole("button", { name: "Select existing DB" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Generate new key" }));
    const key = (keyField() as HTMLInputElement).value;
    expect(key).toMatch(/^[0-9a-f]{64}$/);
    expect(screen.getByText("Key (64 hex chars)")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New database created")).toBeVisible();
    expect(bridge.callsOf("plugin:dialog|save")).toEqual([
      { filters: [{ name: "SQLite", extensions: ["db"] }], defaultPath: "pelmor.db" },
    ]);
    expect(bridge.callsOf("plugin:store|set")).toEqual([{ rid: STORE_RID, key: "db_path", value: "/home/u/new.db" }]);
    expect(bridge.callsOf("db_init_with_encryption_key_cmd")).toEqual([{ encryptionKey: key, cluster: "devnet" }]);
    expect(screen.getByText("/home/u/new.db")).toBeVisible();
    expect(keyField()).toHaveValue("");
    expect(screen.getByRole("button", { name: "Login" })).toBeEnabled();
  });

  it.each([
    ["no path before: the key goes again", null, [], [{ rid: STORE_RID, key: "db_path" }]],
    ["a path before: it comes back", DB, [{ rid: STORE_RID, key: "db_path", value: DB }], []],
  ])("keeps the create form and the key when creation fails, and the store as it was (%s)", async (_name, before, restored, deleted) => {
    const user = userEvent.setup();
    const { bridge } = renderApp({
      handlers: {
        "plugin:store|get": (a) => (a.key === "db_path" ? before : null),
        "plugin:store|delete": () => true,
        "plugin:dialog|save": () => "/ro/new.db",
        db_init_with_encryption_key_cmd: () => {
          throw "Unseal failure: failed to open encrypted db: unable to open database file";
        },
      },
    });
    await screen.findByText(before ?? "none selected");
    await user.click(screen.getByRole("button", { name: "Create new DB" }));
    await user.type(keyField(), "Str0ng!Pass");
    await user.click(screen.getByRole("textbox", { name: "Cluster" }));
    await user.click(await screen.findByRole("option", { name: "Testnet" }));
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(
      await screen.findByText("Database creation failed: Unseal failure: failed to open encrypted db: unable to open database file"),
    ).toBeVisible();
    expect(bridge.callsOf("db_init_with_encryption_key_cmd")).toEqual([{ encryptionKey: "Str0ng!Pass", cluster: "testnet" }]);
    // The back end reads the path from the store, so it is there while the database is made.
    expect(bridge.callsOf("plugin:store|set")).toEqual([{ rid: STORE_RID, key: "db_path", value: "/ro/new.db" }, ...restored]);
    expect(bridge.callsOf("plugin:store|delete")).toEqual(deleted);
    expect(bridge.callsOf("plugin:store|save")).toHaveLength(2);
    expect(screen.getByText(before ?? "none selected")).toBeVisible();
    expect(keyField()).toHaveValue("Str0ng!Pass");
    expect(screen.getByRole("button", { name: "Cancel" })).toBeVisible();
  });

  it("cancelling the save dialog keeps the create mode without a notice", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ handlers: { "plugin:dialog|save": () => null } });
    await screen.findByText("none selected");
    await user.click(screen.getByRole("button", { name: "Create new DB" }));
    await user.click(keyField());
    await user.paste(HEX_KEY);
    await user.click(screen.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|save")).toHaveLength(1));
    expect(bridge.callsOf("db_init_with_encryption_key_cmd")).toEqual([]);
    expect(screen.getByRole("button", { name: "Create" })).toBeVisible();
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(keyField()).toHaveValue("");
    expect(within(document.body).getByRole("button", { name: "Please select DB" })).toBeVisible();
  });
});
