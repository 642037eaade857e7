import { describe, expect, it } from "vitest";
import { canCreateMint, scaleOf, walletChoices, type CreateMintFields } from "./mintAmounts";

describe("scaleOf", () => {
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
