import { describe, expect, it } from "vitest";
import { canStartImport } from "./recoverInputs";

const words = (n: number, sep = " ") => Array.from({ length: n }, () => "abandon").join(sep);

describe("canStartImport", () => {
  it.each([
    ["a title and 12 words", "Main", words(12), true],
    ["24 words", "Main", words(24), true],
    ["11 words", "Main", words(11), false],
    ["12 words apart by line breaks and double spaces", "Main", `  ${words(6, "\n")}  ${words(6, "  ")}\n`, true],
    ["an empty phrase", "Main", "", false],
    ["a title of spaces", "   ", words(12), false],
    ["an empty title", "", words(12), false],
    ["a title with surrounding spaces", "  Main  ", words(12), true],
  ])("%s", (_name, title, phrase, want) => {
    expect(canStartImport(title, phrase)).toBe(want);
  });
});
