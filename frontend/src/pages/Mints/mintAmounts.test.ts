import { describe, expect, it } from "vitest";
import { formatCompactAmount } from "../../lib/format";
import { canCreateMint, rawAmount, scaleOf, walletChoices, type CreateMintFields, type MintScale, type NumberField } from "./mintAmounts";

describe("rawAmount", () => {
  const cases: [NumberField, MintScale, NumberField, number | null, string][] = [
    // tokens, scale, decimals -> raw, compact preview
    [1.5, "k", 6, 1_500_000_000, "1k500"],
    [1.5, "k", 0, 1_500, "1k500"],
    [0, "unit", 6, 0, "0.000000"],
    [2, "m", 9, 2_000_000_000_000_000, "2M"],
    [3, "b", 2, 300_000_000_000, "3B"],
    // Products that land just below a whole number in binary still give it.
    [0.29, "unit", 2, 29, "0.29"],
    [1.005, "unit", 3, 1005, "1.005"],
    // Halves round upwards.
    [0.5, "unit", 0, 1, "1"],
    [2.5, "unit", 0, 3, "3"],
    ["", "unit", 6, null, ""],
    [5, "unit", "", null, ""],
    [5, "unit", -1, null, ""],
  ];
  it.each(cases)("%s × %s with %s decimals is %s", (amount, scale, decimals, raw, preview) => {
    expect(rawAmount(amount, scale, decimals)).toBe(raw);
    if (raw !== null) expect(formatCompactAmount(raw, decimals as number, "en-US")).toBe(preview);
  });

  it("takes a cleared or unknown scale as single tokens", () => {
    expect([scaleOf(null), scaleOf(""), scaleOf("toString"), scaleOf("m")]).toEqual(["unit", "unit", "unit", "m"]);
  });
});

describe("canCreateMint", () => {
  const ready: CreateMintFields = { signerId: "w-1", symbol: "PEL", decimals: 6, initialSupply: 0, freezeAuthorityId: "w-2", busy: false };
  const cases: [string, Partial<CreateMintFields>, boolean][] = [
    ["every field set (a supply of 0 mints nothing)", {}, true],
    ["no signer", { signerId: null }, false],
    ["a symbol of spaces only", { symbol: "  \u00a0" }, false],
    ["cleared decimals", { decimals: "" }, false],
    ["decimals above 9", { decimals: 10 }, false],
    ["9 decimals", { decimals: 9 }, true],
    ["negative supply", { initialSupply: -1 }, false],
    ["cleared supply", { initialSupply: "" }, false],
    ["no freeze authority", { freezeAuthorityId: null }, false],
    ["busy", { busy: true }, false],
  ];
  it.each(cases)("%s", (_, change, expected) => {
    expect(canCreateMint({ ...ready, ...change })).toBe(expected);
  });
});

describe("walletChoices", () => {
  it("groups wallets by box in the order each box first comes, every wallet offered", () => {
    const wallet = (id: string, box: string, scheme = "solana_ed25519") => ({
      id,
      box_id: box,
      box_title: box,
      title: `T${id}`,
      public_key: `K${id}`,
      key_scheme: scheme,
    });
    expect(walletChoices([wallet("1", "B"), wallet("2", "A", "evm_secp256k1"), wallet("3", "B")])).toEqual([
      { group: "B", items: [{ value: "1", label: "T1", description: "K1" }, { value: "3", label: "T3", description: "K3" }] },
      { group: "A", items: [{ value: "2", label: "T2", description: "K2" }] },
    ]);
  });
});
