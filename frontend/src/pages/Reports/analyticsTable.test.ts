import { describe, expect, it } from "vitest";
import type { TransactionRecord } from "../../shell/commands";
import { analyticsView, engineRows } from "./analyticsTable";
import { formatAmount, SAMPLE_RECORDS } from "./transactions";

const base = SAMPLE_RECORDS[0]!;
const sol = (tx_id: string, amount: number | null): TransactionRecord => ({
  ...base,
  tx_id,
  mint: "SOL",
  symbol: "SOL",
  amount,
  network_fee: 5000,
  provider_fee: 150_000,
  token_decimals: 9,
});
const token = (tx_id: string, mint: string, symbol: string | null, decimals: number, amount: number): TransactionRecord => ({
  ...base,
  tx_id,
  mint,
  symbol,
  amount,
  network_fee: 0,
  provider_fee: 0,
  token_decimals: decimals,
});

const PLM_MINT = "PLMmint1111111111111111111111111111111111111";

// What the engine sums for each group of the first grouping, as it does: the rows' amounts added.
function sumsByGroup(records: TransactionRecord[]): Record<string, number> {
  const sums: Record<string, number> = {};
  for (const row of engineRows(records).rows) sums[row.symbol!] = (sums[row.symbol!] ?? 0) + (row.amount ?? 0);
  return sums;
}

describe("engineRows", () => {
  // Two SOL transfers and one token transfer: the log's amounts added up as they are stored
  // made 1,520,500,004 of no unit.
  const log = [sol("a", 1_500_000_000), sol("b", 20_000_000), token("c", PLM_MINT, "PLM", 6, 500_004)];

  it("gives every amount in the unit the table shows it in, and the fees in SOL", () => {
    const made = engineRows(log);
    expect(made.rows.map((r) => [r.symbol, r.amount, r.network_fee, r.provider_fee])).toEqual([
      ["SOL", 1.5, 0.000005, 0.00015],
      ["SOL", 0.02, 0.000005, 0.00015],
      ["PLM", 0.500004, 0, 0],
    ]);
    expect(log.map(formatAmount)).toEqual(["1.500000 SOL", "0.020000 SOL", "0.500004 PLM"]);
    expect(sumsByGroup(log)).toEqual({ SOL: 1.52, PLM: 0.500004 });
    // The records themselves are not touched.
    expect(log[0]!.amount).toBe(1_500_000_000);
  });

  it.each([
    ["a symbol of its own", [token("t", PLM_MINT, "PLM", 6, 1)], ["PLM"]],
    ["no symbol: the shortened mint, as in the table", [token("t", PLM_MINT, null, 6, 1)], ["PLMm…1111"]],
    [
      "a symbol two mints bear: each with its shortened mint",
      [token("t", "Aaaa1111111111111111111111111111", "USD", 6, 1), token("u", "Bbbb2222222222222222222222222222", "USD", 2, 1)],
      ["USD (Aaaa…1111)", "USD (Bbbb…2222)"],
    ],
    [
      "a token named SOL beside SOL itself",
      [sol("s", 1), token("t", "So11111111111111111111111111111111111111112", "SOL", 9, 1)],
      ["SOL", "SOL (So11…1112)"],
    ],
    [
      "two mints alike even when shortened: each with its whole mint",
      [token("t", "Cccc0000000000000000000000001111", "X", 0, 1), token("u", "Cccc9999999999999999999999991111", "X", 0, 1)],
      ["X (Cccc0000000000000000000000001111)", "X (Cccc9999999999999999999999991111)"],
    ],
  ])("groups each unit under a name no other unit bears: %s", (_, records, names) => {
    expect(engineRows(records).rows.map((r) => r.symbol)).toEqual(names);
  });

  it("never adds amounts of two mints that share a symbol", () => {
    const records = [
      token("t", "Aaaa1111111111111111111111111111", "USD", 6, 2_000_000),
      token("u", "Bbbb2222222222222222222222222222", "USD", 2, 300),
      token("v", "Aaaa1111111111111111111111111111", "USD", 6, 500_000),
    ];
    expect(sumsByGroup(records)).toEqual({ "USD (Aaaa…1111)": 2.5, "USD (Bbbb…2222)": 3 });
  });

  it("keeps an amount the log has none of as none", () => {
    expect(engineRows([sol("a", null)]).rows[0]!.amount).toBeNull();
  });
});

describe("analyticsView", () => {
  it.each([
    ["SOL and a token", [sol("a", 1), token("t", PLM_MINT, "PLM", 6, 1)], { aggregate_depth: 1, digits: 6 }],
    ["SOL and a token of 9 decimals", [sol("a", 1), token("t", PLM_MINT, "PLM", 9, 1)], { aggregate_depth: 1, digits: 9 }],
    ["SOL alone", [sol("a", 1), sol("b", 2)], { aggregate_depth: undefined, digits: 6 }],
    ["one token alone", [token("t", PLM_MINT, "PLM", 2, 1)], { aggregate_depth: undefined, digits: 2 }],
    ["a token of 0 decimals alone", [token("t", PLM_MINT, "ZERO", 0, 1)], { aggregate_depth: undefined, digits: 0 }],
    ["an empty log", [], { aggregate_depth: undefined, digits: 0 }],
  ])("sums over all rows only when they share one unit: %s", (_, records, want) => {
    const amount = analyticsView(engineRows(records), "light").columns_config.amount;
    expect(amount).toEqual({
      number_format: { minimumFractionDigits: want.digits, maximumFractionDigits: want.digits },
      ...(want.aggregate_depth === undefined ? {} : { aggregate_depth: want.aggregate_depth }),
    });
  });

  it("groups by unit first, shows the fees in SOL with six digits and takes the theme of the colour scheme", () => {
    const light = analyticsView(engineRows([sol("a", 1)]), "light");
    expect(light.group_by[0]).toBe("symbol");
    expect(light.columns_config.provider_fee).toEqual({ number_format: { minimumFractionDigits: 6, maximumFractionDigits: 6 } });
    expect(light.theme).toBe("Pro Light");
    expect(analyticsView(engineRows([sol("a", 1)]), "dark").theme).toBe("Pro Dark");
  });
});
