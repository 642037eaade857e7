import { describe, expect, it } from "vitest";
import { errorText } from "./errors";

describe("errorText", () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;

  it.each([
    ["a text", "boom", "boom"],
    ["an empty text", "", ""],
    ["an object with a text message", { message: "x" }, "x"],
    ["an Error", new Error("bad"), "bad"],
    // A page that must show something for it says so itself (the recovery's "Unknown error").
    ["an Error without a message", new Error(""), ""],
    ["an object whose message is a number", { message: 42 }, '{"message":42}'],
    ["a plain object", { code: 7 }, '{"code":7}'],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a cyclic object", cyclic, "[object Object]"],
  ])("%s", (_name, reason, want) => {
    expect(errorText(reason)).toBe(want);
  });
});
