import { describe, expect, it } from "vitest";
import { solToLamports, toRawUnits, uiAmountOf } from "./rawAmount";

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
