import { describe, expect, it, vi } from "vitest";
import type { TokenAccount } from "../shell/commands";
import { installFakeBridge } from "../test/fakeBridge";
import { ACCOUNTS_PER_READ, getAccountsOfEveryWallet, type AccountsWindow } from "./accounts";

const account = (address: string): TokenAccount => ({
  owner: "owner",
  address,
  mint: "mint",
  token_symbol: "TOK",
  raw_balance: 1,
  decimals: 0,
  is_frozen: false,
  program: "classic",
});

// The back end's listing of every wallet's accounts, wallet after wallet, answered a window at a time.
function backEnd(counts: number[]) {
  const listing = counts.flatMap((n, w) => Array.from({ length: n }, (_, i) => ({ walletId: `w${w}`, row: account(`w${w}-${i}`) })));
  const bridge = installFakeBridge({
    get_accounts_of_every_wallet: (args) => {
      const offset = Number(args.offset ?? 0);
      const limit = args.limit === undefined ? listing.length : Number(args.limit);
      const byWallet: Record<string, TokenAccount[]> = {};
      for (const { walletId, row } of listing.slice(offset, offset + limit)) (byWallet[walletId] ??= []).push(row);
      return byWallet;
    },
  });
  const whole: Record<string, TokenAccount[]> = {};
  for (const { walletId, row } of listing) (whole[walletId] ??= []).push(row);
  return { bridge, whole };
}

describe("getAccountsOfEveryWallet", () => {
  it("reads a short list in one request", async () => {
    const { bridge, whole } = backEnd([3, 0, 2]);
    expect(await getAccountsOfEveryWallet()).toEqual(whole);
    expect(bridge.callsOf("get_accounts_of_every_wallet")).toEqual([{ offset: 0, limit: ACCOUNTS_PER_READ }]);
  });

  it.each([
    ["exactly one window", [ACCOUNTS_PER_READ], 2],
    ["windows, a wallet split between two of them", [ACCOUNTS_PER_READ + 10, 5, ACCOUNTS_PER_READ * 2], 4],
  ])("reads a list of %s, window after window, and joins them in order", async (_name, counts, windows) => {
    const { bridge, whole } = backEnd(counts);
    const given: AccountsWindow[] = [];
    const answer = await getAccountsOfEveryWallet((window) => given.push(window));
    expect(answer).toEqual(whole);
    // Each window with rows was handed over as it came, once: in their order they are the answer,
    // its very records.
    const handed: Record<string, TokenAccount[]> = {};
    for (const { byWallet } of given.sort((a, b) => a.index - b.index)) {
      for (const [walletId, rows] of Object.entries(byWallet)) (handed[walletId] ??= []).push(...rows);
    }
    const total = counts.reduce((a, b) => a + b, 0);
    expect(given.map((w) => w.index)).toEqual([...Array(Math.ceil(total / ACCOUNTS_PER_READ)).keys()]);
    for (const [walletId, rows] of Object.entries(answer)) rows.forEach((row, i) => expect(handed[walletId]![i]).toBe(row));
    const offsets = bridge.callsOf("get_accounts_of_every_wallet").map((a) => Number(a.offset));
    // Every window up to the first past the end was asked for, once; a few more may have been
    // under way when that one answered.
    expect(new Set(offsets).size).toBe(offsets.length);
    expect(offsets.slice().sort((a, b) => a - b).slice(0, windows)).toEqual(
      Array.from({ length: windows }, (_, i) => i * ACCOUNTS_PER_READ),
    );
    expect(offsets[0]).toBe(0);
  });

  it.each([
    ["never answered", () => new Promise<never>(() => {})],
    ["failed", () => Promise.reject("This App hasn't been unsealed yet. ??????")],
  ])("answers once every window before the end came, a window asked past it %s", async (_name, pastTheEnd) => {
    const { bridge, whole } = backEnd([ACCOUNTS_PER_READ * 2 + 7]);
    const answer = bridge.handlers.get_accounts_of_every_wallet!;
    // The last window (7 rows) answers only once the window past it was asked for.
    let askedPast = () => {};
    const past = new Promise<void>((asked) => (askedPast = asked));
    bridge.handlers.get_accounts_of_every_wallet = (args) => {
      const offset = Number(args.offset);
      if (offset > ACCOUNTS_PER_READ * 2) {
        askedPast();
        return pastTheEnd();
      }
      return offset === ACCOUNTS_PER_READ * 2 ? past.then(() => answer(args)) : answer(args);
    };
    expect(await getAccountsOfEveryWallet()).toEqual(whole);
    expect(bridge.callsOf("get_accounts_of_every_wallet").map((a) => Number(a.offset) / ACCOUNTS_PER_READ)).toEqual([0, 1, 2, 3]);
  });

  it("keeps two windows under way, and asks for the next after an answer only once the window has drawn", async () => {
    const { bridge, whole } = backEnd([ACCOUNTS_PER_READ * 4 + 1]);
    const frames: (() => void)[] = [];
    const between = () => new Promise<void>((drawn) => frames.push(drawn));
    const asked = () => bridge.callsOf("get_accounts_of_every_wallet").map((a) => Number(a.offset) / ACCOUNTS_PER_READ);
    const read = getAccountsOfEveryWallet(undefined, { between });
    // Windows 1 and 2 answered at once; both readers then wait for a frame before asking again.
    await vi.waitFor(() => expect(frames).toHaveLength(2));
    expect(asked()).toEqual([0, 1, 2]);
    frames[0]!();
    await vi.waitFor(() => expect(frames).toHaveLength(3));
    expect(asked()).toEqual([0, 1, 2, 3]);
    frames[1]!();
    // Window 4 is the last (one row): the list is whole, and no reader waits or asks again.
    expect(await read).toEqual(whole);
    expect(asked()).toEqual([0, 1, 2, 3, 4]);
    expect(frames).toHaveLength(3);
  });

  it("fails with a window before the end", async () => {
    const { bridge } = backEnd([ACCOUNTS_PER_READ * 3]);
    const answer = bridge.handlers.get_accounts_of_every_wallet!;
    bridge.handlers.get_accounts_of_every_wallet = (args) =>
      Number(args.offset) === ACCOUNTS_PER_READ ? Promise.reject("disk I/O error") : answer(args);
    await expect(getAccountsOfEveryWallet()).rejects.toBe("disk I/O error");
  });
});
