import { describe, expect, it } from "vitest";
import { canCreateMint, mintAmount, mintAmountMessage, scaleOf, walletChoices, type CreateMintFields, type MintScale } from "./mintAmounts";

describe("scaleOf", () => {
  it("takes a cleared or unknown scale as single tokens", () => {
    expect([scaleOf(null), scaleOf(""), scaleOf("toString"), scaleOf("m")]).toEqual(["unit", "unit", "unit", "m"]);
  });
});

describe("canCreateMint", () => {
  const ready: CreateMintFields = { signerId: "w-1", symbol: "PEL", decimals: "6", supplyRaw: 0n, freezeAuthorityId: "w-2", busy: false };
  const cases: [string, Partial<CreateMintFields>, boolean][] = [
    ["every field set (a supply of 0 mints nothing)", {}, true],
    ["no signer", { signerId: null }, false],
    ["a symbol of spaces only", { symbol: "  \u00a0" }, false],
    ["cleared decimals", { decimals: "" }, false],
    ["decimals above 9", { decimals: "10" }, false],
    // Once cut to 1 by the field, and the mint created with it.
    ["18 decimals", { decimals: "18" }, false],
    ["fractional decimals", { decimals: "1.5" }, false],
    ["9 decimals", { decimals: "9" }, true],
    ["a supply that cannot be minted as typed", { supplyRaw: null }, false],
    ["no freeze authority", { freezeAuthorityId: null }, false],
    ["busy", { busy: true }, false],
  ];
  it.each(cases)("%s", (_, change, expected) => {
    expect(canCreateMint({ ...ready, ...change })).toBe(expected);
  });
});

describe("mintAmount and its words", () => {
  // [typed, scale, decimals, raw units or the words' key]
  const cases: [string, MintScale, number, bigint | string | null][] = [
    ["1.5", "k", 6, 1_500_000_000n],
    ["1.5", "k", 0, 1_500n],
    ["2", "m", 9, 2_000_000_000_000_000n],
    ["0.0015", "k", 0, "amountDecimals"],
    ["1.5", "unit", 0, "amountDecimals"],
    ["1.55", "unit", 1, "amountDecimalsOne"],
    ["1,5", "unit", 6, "amountInvalid"],
    ["-1", "unit", 6, "amountInvalid"],
    ["99999999999", "b", 9, "amountTooLong"],
    // Nothing to say: the button stays disabled.
    ["0", "unit", 6, null],
    ["", "unit", 6, null],
  ];
  it.each(cases)("%j in %s with %i decimals → %s", (typed, scale, decimals, expected) => {
    const amount = mintAmount(typed, scale, decimals);
    if (typeof expected === "bigint") expect(amount).toMatchObject({ ok: true, raw: expected });
    else expect(mintAmountMessage(amount, "ZERO", decimals, "")?.key ?? null).toBe(expected);
  });

  it("names the mint and its decimals", () => {
    expect(mintAmountMessage(mintAmount("1.5", "unit", 0), "ZERO", 0, "")).toEqual({ key: "amountDecimals", values: { symbol: "ZERO", decimals: 0 } });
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
