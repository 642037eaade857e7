import { describe, expect, it } from "vitest";
import { checkTypedAmount, readAmount, solToLamports, toRawUnits, wholeNumberIn, type AmountFault, type AmountRules } from "./rawAmount";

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

describe("readAmount", () => {
  // [text, separator, number read or how it fails]: only plain decimals of the page's language.
  const rows: [string, "." | ",", number | "empty" | "invalid"][] = [
    ["1000.5", ".", 1000.5],
    [" 0.5 ", ".", 0.5],
    [".5", ".", 0.5],
    ["2.", ".", 2],
    ["007", ".", 7],
    ["-1", ".", -1],
    ["+3", ".", 3],
    ["1000,5", ",", 1000.5],
    ["", ".", "empty"],
    ["  ", ",", "empty"],
    // Once read as 1.0005 and -13.
    ["1,000.5", ".", "invalid"],
    ["1e-3", ".", "invalid"],
    ["1,5", ".", "invalid"],
    ["1.5", ",", "invalid"],
    ["1.000,5", ",", "invalid"],
    ["1 000", ".", "invalid"],
    [".", ".", "invalid"],
    ["1.2.3", ".", "invalid"],
    ["--1", ".", "invalid"],
    ["0x10", ".", "invalid"],
    ["Infinity", ".", "invalid"],
    ["١٢", ".", "invalid"],
  ];
  it.each(rows)("%j with %j reads as %s", (text, separator, read) => {
    const typed = readAmount(text, separator);
    expect(typed.kind === "number" ? typed.value : typed.kind).toBe(read);
  });
});

describe("checkTypedAmount", () => {
  type Row = [string, number, AmountRules, bigint | AmountFault];
  const transfer: AmountRules = { sent: "amount" };
  const mint: AmountRules = { sent: "raw" };
  // [text, decimals, rules, raw units or the fault]
  const rows: Row[] = [
    ["1.5", 6, transfer, 1_500_000n],
    ["0.000000029", 9, transfer, 29n],
    ["1.50", 1, transfer, 15n],
    ["5", 0, transfer, 5n],
    // Once sent as 2 tokens and as 0 (refused after the fee was paid).
    ["1.5", 0, transfer, "tooManyDecimals"],
    ["0.4", 0, transfer, "tooManyDecimals"],
    ["1.005", 2, transfer, "tooManyDecimals"],
    ["0.0000000001", 9, transfer, "tooManyDecimals"],
    ["0", 6, transfer, "zero"],
    ["-0.0", 6, transfer, "zero"],
    ["-2", 6, transfer, "negative"],
    ["", 6, transfer, "empty"],
    ["1e3", 6, transfer, "invalid"],
    // More digits than a number carries: the back end would get another amount.
    ["12345678.123456789", 9, transfer, "tooLong"],
    ["18446744073.709551615", 9, transfer, "tooLong"],
    ["18446744073.709551616", 9, mint, "tooLong"],
    // Scales move the point: 1.5 thousand of a mint without decimals is 1,500.
    ["1.5", 0, { ...mint, places: 3 }, 1_500n],
    ["1.5", 6, { ...mint, places: 3 }, 1_500_000_000n],
    ["2", 9, { ...mint, places: 6 }, 2_000_000_000_000_000n],
    ["0.0005", 0, { ...mint, places: 3 }, "tooManyDecimals"],
    ["1.29", 2, mint, 129n],
    ["0", 6, mint, "zero"],
    ["0", 6, { ...mint, zero: true }, 0n],
    // Raw units beyond 2^53 are sent only when a number holds them exactly.
    ["1000000000", 9, mint, 1_000_000_000_000_000_000n],
    ["123456789.123456789", 9, mint, "tooLong"],
  ];
  it.each(rows)("%j with %i decimals and %j is %s", (text, decimals, rules, expected) => {
    const checked = checkTypedAmount(text, decimals, rules, ".");
    expect(checked.ok ? checked.raw : checked.fault).toBe(expected);
    if (checked.ok && typeof expected === "bigint") expect(checked.value).toBe(Number(text));
  });

  it("reads the page's separator", () => {
    expect(checkTypedAmount("0,25", 2, { sent: "amount" }, ",")).toEqual({ ok: true, raw: 25n, value: 0.25 });
    expect(checkTypedAmount("0.25", 2, { sent: "amount" }, ",")).toEqual({ ok: false, fault: "invalid" });
  });
});

describe("wholeNumberIn", () => {
  it.each([
    ["6", 6],
    ["06", 6],
    ["0", 0],
    ["9", 9],
    ["18", null],
    ["-1", null],
    ["1.5", null],
    ["", null],
    ["x", null],
  ])("%j from 0 to 9 is %s", (text, n) => {
    expect(wholeNumberIn(text, 0, 9)).toBe(n);
  });
});
