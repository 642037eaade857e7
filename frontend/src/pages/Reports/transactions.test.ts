import { afterEach, describe, expect, it, vi } from "vitest";
import type { TransactionRecord } from "../../shell/commands";
import { filterTransactions, formatAmount, formatLamports, formatTime } from "./transactions";
import { withTimeout } from "./withTimeout";

function transaction(over: Partial<TransactionRecord> = {}): TransactionRecord {
  return {
    tx_id: "sig1",
    watched_address: "watched",
    mint: "SOL",
    symbol: "SOL",
    network: null,
    direction: "out",
    status: "confirmed",
    amount: 1_500_000_000,
    network_fee: 5000,
    provider_fee: 150_000,
    native_fee_symbol: "SOL",
    token_decimals: 9,
    from_address: "FromAddr",
    to_address: "ToAddr",
    timestamp: 1_700_000_000,
    created_at: 1_700_000_000,
    slot: null,
    confirmations: null,
    block_height: null,
    internal: false,
    raw_data: null,
    note: null,
    cluster: "devnet",
    ...over,
  };
}

describe("filterTransactions", () => {
  const sol = transaction({ tx_id: "a" });
  const token = transaction({ tx_id: "b", symbol: "USDC", mint: "MintUsdc", direction: "in", from_address: "Solver" });
  const quiet = transaction({ tx_id: "c", symbol: null, direction: null, status: null, from_address: null, to_address: "", cluster: null, watched_address: "sol-watched", note: "sol" });
  const all = [sol, token, quiet];

  it.each([
    ["", ["a", "b", "c"]],
    ["   ", ["a", "b", "c"]],
    ["  SOL ", ["a", "b"]],
    ["sol out", ["a"]],
    ["usdc in", ["b"]],
    ["c", ["a", "b", "c"]],
    ["nothing like it", []],
  ])("%j finds %j", (search, found) => {
    expect(filterTransactions(all, search).map((r) => r.tx_id)).toEqual(found);
  });

  it("leaves out null and empty members when joining, so no double blank can match", () => {
    const gaps = transaction({ tx_id: "x", symbol: "SOL", direction: null, status: "ok" });
    expect(filterTransactions([gaps], "sol ok")).toEqual([gaps]);
    expect(filterTransactions([gaps], "sol  ok")).toEqual([]);
  });
});

describe("cell texts", () => {
  it.each([
    [1_500_000_000, "1.500000 SOL"],
    [150_000, "0.000150 SOL"],
    [0, "0.000000 SOL"],
    [null, ""],
  ])("lamports %j read %j", (value, text) => {
    expect(formatLamports(value)).toBe(text);
  });

  it.each([
    ["a SOL transfer", transaction(), "1.500000 SOL"],
    ["a token transfer, by its decimals and symbol", transaction({ mint: "MintUsdc", symbol: "USDC", token_decimals: 6, amount: 12_500_000 }), "12.500000 USDC"],
    ["a token of no decimals", transaction({ mint: "MintX", symbol: "X", token_decimals: 0, amount: 42 }), "42 X"],
    ["a token of 18 decimals, exactly", transaction({ mint: "MintE", symbol: "E", token_decimals: 18, amount: 2 ** 60 }), "1.152921504606846976 E"],
    ["a token without symbol, by its mint", transaction({ mint: "MintAddressLong1234", symbol: " ", token_decimals: 2, amount: 5 }), "0.05 Mint…1234"],
    ["a token transfer without amount", transaction({ mint: "MintX", symbol: "X", amount: null }), ""],
  ])("the amount of %s", (_, row, text) => {
    expect(formatAmount(row)).toBe(text);
  });

  it("writes times in the local format and nothing for none", () => {
    for (const seconds of [0, 1_700_000_000, 1_700_043_199, 1_719_792_000, -86_400, 4_102_444_799.5]) {
      expect(formatTime(seconds)).toBe(new Date(seconds * 1000).toLocaleString());
    }
    expect(formatTime(null)).toBe("");
  });
});

describe("withTimeout", () => {
  afterEach(() => vi.useRealTimers());

  it("answers what the promise answers and leaves no timer behind", async () => {
    vi.useFakeTimers();
    await expect(withTimeout(Promise.resolve(7), 100, "x")).resolves.toBe(7);
    expect(vi.getTimerCount()).toBe(0);
    await expect(withTimeout(Promise.reject(new Error("own")), 100, "x")).rejects.toThrow("own");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("fails with the label and the time when the promise takes longer", async () => {
    vi.useFakeTimers();
    const slow = withTimeout(new Promise(() => {}), 15_000, "[perspective] bootstrap");
    const caught = slow.catch((e: unknown) => e);
    vi.advanceTimersByTime(15_000);
    expect(String(await caught)).toBe("Error: [perspective] bootstrap timed out after 15000ms");
  });
});
