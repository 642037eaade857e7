import { describe, expect, it } from "vitest";
import { checkPasswordPolicy, generateHexKey, isHexKey, keyKind, validateKey } from "./keyPolicy";

const HEX = "0123456789abcdef".repeat(4);

describe("key validation", () => {
  it.each([
    ["empty", "", "form.key.required"],
    ["only spaces", "   ", "form.key.required"],
    ["a hex key", HEX, null],
    ["a hex key in capitals", HEX.toUpperCase(), null],
    ["a hex key with spaces around", `  ${HEX}  `, null],
    ["63 hex digits is a password", HEX.slice(1), "form.key.policy.upper"],
    ["three letters", "abc", "form.key.policy.minLength"],
    ["a space inside", "Abcd 1234!", "form.key.policy.noSpaces"],
    ["no capital", "abcd1234!", "form.key.policy.upper"],
    ["no small letter", "ABCD1234!", "form.key.policy.lower"],
    ["no digit", "Abcdefgh!", "form.key.policy.digit"],
    ["nothing special", "Abcd1234", "form.key.policy.special"],
    ["an accent counts as special", "Abcd1234é", null],
    ["a good password", "Corr3ct-Horse", null],
    ["trimmed before the length rule", "  Ab1!  ", "form.key.policy.minLength"],
  ])("%s", (_name, value, want) => {
    expect(validateKey(value)).toBe(want);
  });

  it("judges only ASCII letters and digits", () => {
    expect(checkPasswordPolicy("äbcdefgh1!")).toBe("upper");
    expect(checkPasswordPolicy("ÄBCDEFGH1!")).toBe("lower");
    expect(checkPasswordPolicy("Abcdefgh١!")).toBe("digit");
  });

  it("names the key kind", () => {
    expect(keyKind(HEX.toUpperCase())).toBe("hex64");
    expect(keyKind("password")).toBe("password");
    expect(isHexKey(`${HEX}0`)).toBe(false);
  });

  it("generates 64 lower-case hex digits from 32 random bytes", () => {
    const key = generateHexKey((b) => b.map((_, i) => (i === 0 ? 0x0a : 0xff)));
    expect(key).toBe("0a" + "ff".repeat(31));
    expect(isHexKey(generateHexKey())).toBe(true);
    expect(generateHexKey()).not.toBe(generateHexKey());
  });
});
