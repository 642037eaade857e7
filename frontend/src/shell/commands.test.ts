import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { BRIDGE_MISSING } from "./bridge";
import { emit, invoke, listen } from "./commands";

describe("invoke", () => {
  it("fails clearly when the window bridge is absent", async () => {
    await expect(invoke("logout")).rejects.toThrow(BRIDGE_MISSING);
    await expect(listen("pelmor:refresh", () => {})).rejects.toThrow(BRIDGE_MISSING);
    await expect(emit("pelmor:refresh", { scope: "all" })).rejects.toThrow(BRIDGE_MISSING);
  });

  it("sends the name and arguments, an empty object when none are given", async () => {
    const fake = installFakeBridge({ logout: () => null, unseal_database_with_encryption_key: () => null });
    await invoke("logout");
    await invoke("unseal_database_with_encryption_key", { encryptionKey: "k" });
    expect(fake.calls).toEqual([
      { cmd: "logout", args: {} },
      { cmd: "unseal_database_with_encryption_key", args: { encryptionKey: "k" } },
    ]);
  });

  it("passes the back end's error text through unchanged", async () => {
    installFakeBridge({
      unseal_database_with_encryption_key: () => {
        throw "Unseal failure: migration error: file is not a database";
      },
    });
    await expect(invoke("unseal_database_with_encryption_key", { encryptionKey: "x" })).rejects.toBe(
      "Unseal failure: migration error: file is not a database",
    );
  });

  it("narrows answers and refuses a wrong shape without echoing it", async () => {
    const fake = installFakeBridge({
      rpc_status_cmd: () => ({ url: "http://127.0.0.1:8899", cluster: "custom", ok: true, latency_ms: 3, last_error: null }),
      "plugin:updater|check": () => null,
      "plugin:app|version": () => ({ secret: "5Kb8kLf9zgWQnogidDA76Mz" }),
    });
    await expect(invoke("rpc_status_cmd")).resolves.toEqual({
      url: "http://127.0.0.1:8899",
      cluster: "custom",
      ok: true,
      latency_ms: 3,
      last_error: null,
    });
    await expect(invoke("plugin:updater|check")).resolves.toBeNull();
    const err = await invoke("plugin:app|version").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toMatch(/^Unexpected answer of plugin:app\|version/);
    expect((err as Error).message).not.toContain("5Kb8");

    fake.handlers.rpc_status_cmd = () => ({ ok: "yes" });
    await expect(invoke("rpc_status_cmd")).rejects.toThrow(/ok: expected true or false/);
  });

  it("reads the answers by wallet member by member, naming the wallet whose value is wrong", async () => {
    const fake = installFakeBridge({ count_accounts_of_every_wallet: () => ({ w1: 3, w2: 0 }) });
    await expect(invoke("count_accounts_of_every_wallet")).resolves.toEqual(new Map([["w1", 3], ["w2", 0]]));
    fake.handlers.count_accounts_of_every_wallet = () => ({ w1: 3, w2: 1.5 });
    await expect(invoke("count_accounts_of_every_wallet")).rejects.toThrow(/w2: expected a whole number/);
    fake.handlers.count_accounts_of_every_wallet = () => [3];
    await expect(invoke("count_accounts_of_every_wallet")).rejects.toThrow(/expected an object/);
    fake.handlers.get_accounts_of_every_wallet = () => ({ w1: [], w2: [{ address: 7 }] });
    await expect(invoke("get_accounts_of_every_wallet", {})).rejects.toThrow(/w2: \[0\]: /);
  });

  it("reads an update with optional fields", async () => {
    installFakeBridge({ "plugin:updater|check": () => ({ version: "1.2.0", body: "notes" }) });
    await expect(invoke("plugin:updater|check")).resolves.toEqual({
      version: "1.2.0",
      currentVersion: null,
      date: null,
      body: "notes",
    });
  });
});

describe("listen and emit", () => {
  it("delivers well-formed payloads, drops others, and unsubscribes once", async () => {
    const fake = installFakeBridge();
    const seen = vi.fn();
    const stop = await listen("pelmor:refresh", seen);
    emit("pelmor:refresh", { scope: "mints" });
    fake.emit("pelmor:refresh", undefined);
    fake.emit("pelmor:refresh", { scope: 3 });
    expect(seen.mock.calls).toEqual([[{ scope: "mints" }]]);
    stop();
    stop();
    expect(fake.listenerCount("pelmor:refresh")).toBe(0);
  });
});
