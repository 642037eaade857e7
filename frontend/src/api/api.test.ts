import { describe, expect, it } from "vitest";

// The page's own sources as text, tests and test helpers left out.
const sources = import.meta.glob(["/src/**/*.{ts,tsx}", "!/src/**/*.test.{ts,tsx}", "!/src/test/**"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

// Where a command is invoked by name: only the api functions and the shell's plugin wrappers may.
const CALLERS = /^\/src\/(api\/[^/]+|shell\/platform)\.ts$/;

describe("the api layer", () => {
  const invokes = Object.entries(sources).flatMap(([file, text]) =>
    [...text.matchAll(/\binvoke\(\s*"([^"]+)"/g)].map((m) => ({ file, command: m[1] ?? "" })),
  );

  it("finds the command calls it checks", () => {
    expect(invokes.map((i) => i.command)).toContain("mints_load_with_supply");
  });

  it("is the only place that invokes a command, and each command has one function", () => {
    expect(invokes.filter((i) => !CALLERS.test(i.file))).toEqual([]);
    const places = new Map<string, string[]>();
    for (const { file, command } of invokes) places.set(command, [...(places.get(command) ?? []), file]);
    expect([...places].filter(([, files]) => files.length > 1)).toEqual([]);
  });
});
