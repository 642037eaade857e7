import { describe, expect, it } from "vitest";
import type { TokenAccount } from "../../shell/commands";
import { cardLabel, narrowToAccount, programLabelKey, showsFilters } from "./accountView";

const row = (address: string): TokenAccount => ({
  owner: "Owner1111111111111111111111111111111111111",
  address,
  mint: "Mint1111111111111111111111111111111111111",
  token_symbol: "USDC",
  raw_balance: 1,
  decimals: 0,
  is_frozen: false,
  program: "classic",
});

describe("narrowToAccount", () => {
  const rows = [row("A1"), row("A2"), row("A3")];
  it.each([
    ["", ["A1", "A2", "A3"]],
    ["A2", ["A2"]],
    ["A9", ["A1", "A2", "A3"]],
    // Exact match only: the page trims the query, the rows are compared as they are.
    ["a2", ["A1", "A2", "A3"]],
  ])("%j shows %j", (address, shown) => {
    expect(narrowToAccount(rows, address).map((r) => r.address)).toEqual(shown);
  });
});

describe("showsFilters", () => {
  it.each([
    ["", null, true],
    ["", { all: 3, mint: 1, ata: 2 }, true],
    ["", { all: 1, mint: 1, ata: 1 }, false],
    ["", { all: 2, mint: 0, ata: 2 }, false],
    ["", { all: 2, mint: 2, ata: 0 }, false],
    ["A1", null, false],
    ["A1", { all: 3, mint: 1, ata: 2 }, false],
  ])("link %j with counts %j → %s", (address, counts, shown) => {
    expect(showsFilters(address, counts)).toBe(shown);
  });
});

describe("cardLabel", () => {
  it.each([
    ["USDC", "M", { shown: "USDC", full: null }],
    ["", "MintAddress", { shown: "MintAddress", full: null }],
    ["A".repeat(20), "M", { shown: "A".repeat(20), full: null }],
    ["ABCDEFGHIJKLMNOPQRSTU", "M", { shown: "ABCDEF…PQRSTU", full: "ABCDEFGHIJKLMNOPQRSTU" }],
  ])("symbol %j, mint %j → %j", (token_symbol, mint, label) => {
    expect(cardLabel({ token_symbol, mint })).toEqual(label);
  });
});

describe("programLabelKey", () => {
  it.each([
    ["2022", "program2022"],
    ["classic", "programClassic"],
    ["other", "programClassic"],
    ["", "programClassic"],
  ])("%j → %s", (program, key) => {
    expect(programLabelKey(program)).toBe(key);
  });
});
