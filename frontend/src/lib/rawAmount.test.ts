import { describe, expect, it } from "vitest";
import { formatCompactAmount } from "./format";
import { rawAmount, solToLamports, toRawUnits, uiAmountOf, type NumberField } from "./rawAmount";

describe("toRawUnits", () => {
  // [value, decimals, raw]: the floor of the typed decimal, never of its binary neighbour.
  const rows: [number, number, bigint | null][] = [
    [0.1, 9, 100_000_000n],
    [0.000000029, 9, 29n],
    [1.005, 2, 100n],
    [0.3, 9, 300_000_000n],
    [2.675, 2, 267n],
    [1.23456789012, 9, 1_234_567_890n],
    [5, 6, 5_000_000n],
    [5.5, 0, 5n],
    [1e-10, 9, 0n],
    [1.5e-7, 9, 150n],
    [1e21, 9, 1_000_000_000_000_000_000_000_000_000_000n],
    [123456.789, 3, 123_456_789n],
    [0, 9, 0n],
    [-1, 9, null],
    [Number.NaN, 9, null],
    [Number.POSITIVE_INFINITY, 9, null],
    [1, -1, null],
  ];
  it.each(rows)("%s with %s decimals is %s", (value, decimals, raw) => {
    expect(toRawUnits(value, decimals)).toBe(raw);
  });
});

describe("solToLamports", () => {
  it.each([
    [0.1, 100_000_000],
    [0.000000029, 29],
    [12.5, 12_500_000_000],
    [-0.1, null],
  ])("%s SOL is %s lamports", (sol, lamports) => {
    expect(solToLamports(sol)).toBe(lamports);
  });
});

describe("uiAmountOf", () => {
  it.each([
    [5_000_000, 6, 5],
    [3, 1, 0.3],
    [42, 0, 42],
  ])("%s raw with %s decimals is %s", (raw, decimals, ui) => {
    expect(uiAmountOf(raw, decimals)).toBe(ui);
  });
});

describe("rawAmount", () => {
  const cases: [NumberField, number, NumberField, number | null, string][] = [
    // tokens, multiplier (the mint dialogs' scale), decimals -> raw, compact preview
    [1.5, 1_000, 6, 1_500_000_000, "1k500"],
    [1.5, 1_000, 0, 1_500, "1k500"],
    [0, 1, 6, 0, "0.000000"],
    [2, 1_000_000, 9, 2_000_000_000_000_000, "2M"],
    [3, 1_000_000_000, 2, 300_000_000_000, "3B"],
    // Products that land just below a whole number in binary still give it.
    [0.29, 1, 2, 29, "0.29"],
    [1.005, 1, 3, 1005, "1.005"],
    // Halves round upwards.
    [0.5, 1, 0, 1, "1"],
    [2.5, 1, 0, 3, "3"],
    // A field's text as typed counts as its number.
    ["1.50", 1, "2", 150, "1.50"],
    ["", 1, 6, null, ""],
    [5, 1, "", null, ""],
    [5, 1, -1, null, ""],
  ];
  it.each(cases)("%s × %s with %s decimals is %s", (amount, multiplier, decimals, raw, preview) => {
    expect(rawAmount(amount, multiplier, decimals)).toBe(raw);
    if (raw !== null) expect(formatCompactAmount(raw, Number(decimals), "en-US")).toBe(preview);
  });
});
