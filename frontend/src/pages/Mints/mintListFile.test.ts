import { describe, expect, it } from "vitest";
import { translateOr, validateMintImport } from "./mintListFile";

const mint = (symbol: unknown, address: unknown, decimals: unknown = 6) => ({ symbol, address, decimals });
const file = (mints: unknown, extra: Record<string, unknown> = {}) => ({ version: 1, cluster: "devnet", exported_at: 1, mints, ...extra });

describe("validateMintImport", () => {
  const faults: [string, unknown, string][] = [
    ["an array root", [], "Invalid import file: root must be an object"],
    ["a null root", null, "Invalid import file: root must be an object"],
    ["a version written as text", file([], { version: "1" }), "Invalid import file: version must be a number"],
    ["an infinite version", { version: Infinity, cluster: "devnet", mints: [] }, "Invalid import file: version must be a number"],
    ["version 2", file([], { version: 2 }), "Invalid import file: unsupported version 2"],
    ["a cluster of spaces", file([], { cluster: "  " }), "Invalid import file: cluster missing"],
    ["no cluster", { version: 1, mints: [] }, "Invalid import file: cluster missing"],
    ["mints as an object", file({}), "Invalid import file: mints must be an array"],
    ["a mint that is an array", file([[]]), "Invalid import file: mint item must be an object"],
    ["a symbol that is a number", file([mint(7, "A")]), "Invalid import file: symbol missing"],
    ["an empty address", file([mint("PEL", " ")]), "Invalid import file: address missing (symbol=PEL)"],
    ["decimals above 18", file([mint("PEL", "A", 19)]), "Invalid import file: decimals invalid (0..18) for symbol=PEL"],
    ["decimals as text", file([mint("PEL", "A", "6")]), "Invalid import file: decimals invalid (0..18) for symbol=PEL"],
    ["negative decimals", file([mint("PEL", "A", -1)]), "Invalid import file: decimals invalid (0..18) for symbol=PEL"],
    [
      "symbols that differ only in surrounding spaces",
      file([mint("PEL", "A"), mint(" PEL\t", "B")]),
      "Invalid import file: duplicate symbol in payload: PEL",
    ],
    ["a repeated address", file([mint("PEL", "A"), mint("USD", " A")]), "Invalid import file: duplicate address in payload: A"],
    // The first fault wins: the item check comes before the later item's duplicate.
    ["a fault after a good row", file([mint("PEL", "A"), null]), "Invalid import file: mint item must be an object"],
  ];
  it.each(faults)("refuses %s", (_, value, text) => {
    expect(() => validateMintImport(value)).toThrow(new Error(text));
  });

  it("builds the payload: texts trimmed, letter case kept apart, other members dropped", () => {
    const value = file([{ ...mint(" pel ", " A1 ", 0), logo: "x" }, mint("PEL", "A2", 18)], { cluster: " devnet\n", note: "kept out" });
    expect(validateMintImport(value)).toEqual({
      version: 1,
      cluster: "devnet",
      mints: [
        { symbol: "pel", address: "A1", decimals: 0 },
        { symbol: "PEL", address: "A2", decimals: 18 },
      ],
    });
  });

  it("passes what only the back end can refuse: an empty list, 1.0, fractional decimals", () => {
    expect(validateMintImport(JSON.parse('{"version":1.0,"cluster":"x","mints":[]}'))).toEqual({ version: 1, cluster: "x", mints: [] });
    expect(validateMintImport(file([mint("PEL", "A", 6.5)])).mints).toEqual([{ symbol: "PEL", address: "A", decimals: 6.5 }]);
  });

  it("looks its texts up through the given translation function", () => {
    const seen: unknown[] = [];
    const t = (key: string, options?: Record<string, unknown>) => {
      seen.push([key, options]);
      return `T(${key})`;
    };
    expect(() => validateMintImport(file([], { version: 3 }), t)).toThrow("T(import.errors.unsupportedVersion)");
    expect(seen).toEqual([
      ["import.errors.unsupportedVersion", { defaultValue: "Invalid import file: unsupported version {{version}}", version: 3 }],
    ]);
  });
});

describe("translateOr", () => {
  it("fills the fallback's values when there is no translation function", () => {
    expect(translateOr(undefined, "k", "Skipped: {{count}} of {{ count }}", { count: 2 })).toBe("Skipped: 2 of 2");
  });
});
