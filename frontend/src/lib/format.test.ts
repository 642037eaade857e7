import { describe, expect, it } from "vitest";
import { formatCompactAmount, formatCutAmount, formatFullAmount, formatNumber, numberLocale, shortenAddress } from "./format";

describe("numberLocale", () => {
  it.each([
    ["de", "de-DE"],
    ["de-AT", "de-DE"],
    ["fr", "en-US"],
    ["en", "en-US"],
    [undefined, "en-US"],
  ])("%s gives %s", (lang, want) => {
    expect(numberLocale(lang)).toBe(want);
  });
});

describe("formatNumber", () => {
  it.each([
    [1000, {}, "en-US", "1,000"],
    [1.5, { minFractionDigits: 3 }, "en-US", "1.5"],
    [1.5, { minFractionDigits: 3, trimZeros: false }, "en-US", "1.500"],
    [1234.5678, {}, "de-DE", "1.234,5678"],
    [0.1234567891234, {}, "en-US", "0.123456789"],
    [2.0, { minFractionDigits: 2 }, "en-US", "2"],
    [100, { minFractionDigits: 2 }, "de-DE", "100"],
  ])("%s %j in %s", (value, opts, locale, want) => {
    expect(formatNumber(value, opts, locale)).toBe(want);
  });
});

describe("formatCompactAmount", () => {
  it.each([
    ["missing", undefined, 6, "0"],
    ["null", null, 6, "0"],
    ["not finite", Number.NaN, 6, "0"],
    ["below one thousand keeps every decimal", 1_500_000_000, 9, "1.500000000"],
    ["999.999 with 3 decimals", 999_999, 3, "999.999"],
    ["exactly one thousand", 1_000_000, 3, "1k"],
    ["two thousand", 2000, 0, "2k"],
    ["1,000.5", 10_005, 1, "1k0.5"],
    ["a remainder below the shown digits keeps its digit", 1_000_000_000_000_001, 12, "1k0"],
    ["negative", -2_500_000, 3, "-2k500"],
    ["millions and a fraction", 1_234_567_890_123, 6, "1M234k567.890123"],
    ["billions keep grouping", 1_200_000_000_000, 0, "1,200B"],
    ["billions with a rest below a million", 1_000_000_500, 0, "1B500"],
    ["raw as text", "2500", 0, "2k500"],
    ["raw as bigint", 3000n, 0, "3k"],
    ["zero", 0, 2, "0.00"],
  ])("%s", (_name, raw, decimals, want) => {
    expect(formatCompactAmount(raw, decimals, "en-US")).toBe(want);
  });

  it("shows at most 18 fraction digits below one thousand", () => {
    const out = formatCompactAmount(5e23, 24, "en-US");
    expect(out).toMatch(/^0\.\d{18}$/);
    expect(out.startsWith("0.5")).toBe(true);
  });

  it("follows the German separators", () => {
    expect(formatCompactAmount(1_234_567_890_123, 6, "de-DE")).toBe("1M234k567,890123");
    expect(formatCompactAmount(15, 1, "de-DE")).toBe("1,5");
  });

  it("limits the remainder of a large amount to nine digits", () => {
    expect(formatCompactAmount(1_000_123_456_789_012, 12, "en-US")).toBe("1k0.123456789");
  });

  it.each([
    ["a remainder beyond nine digits", 1_000_999_999_999_999, 12, "1k0.999999999"],
    ["every digit below one thousand", 999_999_999, 6, "999.999999"],
  ])("cuts, never rounds up: %s", (_name, raw, decimals, want) => {
    expect(formatCompactAmount(raw, decimals, "en-US")).toBe(want);
  });

  it("writes the full amount untrimmed and grouped", () => {
    expect(formatFullAmount(1_234_567_890_123, 6, "en-US")).toBe("1,234,567.890123");
    expect(formatFullAmount(2_000_000_000, 9, "en-US")).toBe("2.000000000");
  });
});

describe("formatCutAmount", () => {
  it.each([
    ["a balance is cut at the digits shown", 9_990_923_960, 9, 6, "en-US", "9.990923"],
    ["just below a whole", 999_999_999, 9, 6, "en-US", "0.999999"],
    ["padded where it has fewer digits", 15, 1, 6, "en-US", "1.500000"],
    ["grouped in German", 1_234_567_890_123, 9, 2, "de-DE", "1.234,56"],
    ["raw as text beyond a double's precision", "12345678901234567891", 9, 9, "en-US", "12,345,678,901.234567891"],
    ["negative", -1_999, 3, 2, "en-US", "-1.99"],
  ] as const)("%s", (_name, raw, decimals, shown, locale, want) => {
    expect(formatCutAmount(raw, decimals, shown, locale)).toBe(want);
  });
});

describe("shortenAddress", () => {
  it.each([
    ["empty", "", undefined, undefined, ""],
    ["missing", undefined, undefined, undefined, ""],
    ["15 characters stay whole", "ABCDEFGHIJKLMNO", undefined, undefined, "ABCDEFGHIJKLMNO"],
    ["16 characters are shortened", "ABCDEFGHIJKLMNOP", undefined, undefined, "ABCDEF…KLMNOP"],
    ["custom head and tail", "So11111111111111111111111111111111111111112", 4, 4, "So11…1112"],
    ["tail zero", "ABCDEFGHIJKLMNOP", 4, 0, "ABCD…"],
  ])("%s", (_name, value, head, tail, want) => {
    expect(shortenAddress(value, head, tail)).toBe(want);
  });
});
