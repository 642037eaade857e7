import { describe, expect, it } from "vitest";
import { errorMessageOf, errorText, messageOf, withErrorMessage } from "./errors";

describe("errorText", () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;

  it.each([
    ["a text", "boom", "boom"],
    ["an object with a text message", { message: "x" }, "x"],
    ["an Error", new Error("bad"), "bad"],
    ["an object whose message is a number", { message: 42 }, '{"message":42}'],
    ["a plain object", { code: 7 }, '{"code":7}'],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a cyclic object", cyclic, "[object Object]"],
  ])("%s", (_name, reason, want) => {
    expect(errorText(reason)).toBe(want);
  });
});

describe("messageOf", () => {
  it("takes an Error's message and any other value's plain form", () => {
    expect(messageOf(new Error("e"))).toBe("e");
    expect(messageOf("Unseal failure: migration error: file is not a database")).toBe(
      "Unseal failure: migration error: file is not a database",
    );
    expect(messageOf({ message: "m" })).toBe("[object Object]");
  });
});

describe("errorMessageOf", () => {
  it.each([
    ["a text", "invalid mnemonic: x", "invalid mnemonic: x"],
    ["an empty text", "", ""],
    ["an Error", new Error("boom"), "boom"],
    ["an Error without a message", new Error(""), ""],
    ["an object with a text message", { message: "m" }, "m"],
    ["an object whose message is a number", { message: 1 }, "Unknown error"],
    ["null", null, "Unknown error"],
    ["a number", 7, "Unknown error"],
  ])("%s", (_name, reason, want) => {
    expect(errorMessageOf(reason)).toBe(want);
  });

  it("becomes the message of the Error a command function rejects with", async () => {
    await expect(withErrorMessage(Promise.reject("no wallets found"))).rejects.toThrow(new Error("no wallets found"));
    await expect(withErrorMessage(Promise.resolve(3))).resolves.toBe(3);
  });
});
