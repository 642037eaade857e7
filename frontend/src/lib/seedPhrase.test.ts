import { describe, expect, it } from "vitest";
import { seedWords } from "./seedPhrase";

describe("seedWords", () => {
  it.each([
    ["empty", "", []],
    ["blank", " \n\t ", []],
    ["single spaces", "a b c", ["a", "b", "c"]],
    ["surrounding, doubled and line-break white space", "  a  b\n\nc\t d ", ["a", "b", "c", "d"]],
  ])("%s", (_name, phrase, want) => {
    expect(seedWords(phrase)).toEqual(want);
  });

  it("gives 24 words for a phrase of 24", () => {
    expect(seedWords(Array.from({ length: 24 }, (_, i) => `w${i}`).join("  "))).toHaveLength(24);
  });
});
