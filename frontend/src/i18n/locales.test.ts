// Every language has a file for every namespace English has, with exactly English's keys and
// placeholders, so no text of the page falls back to English.
import { readdirSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { LANGUAGE_CODES, NAMESPACES } from "./languages";

const root = join(__dirname, "../../public/locales");

function flatten(value: unknown, prefix = "", out = new Map<string, string>()): Map<string, string> {
  if (typeof value === "string") {
    out.set(prefix, value);
    return out;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Error(`${prefix || "(root)"}: only texts and objects are allowed`);
  }
  for (const [k, v] of Object.entries(value)) flatten(v, prefix ? `${prefix}.${k}` : k, out);
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

const read = (lng: string, ns: string) => flatten(JSON.parse(readFileSync(join(root, lng, `${ns}.json`), "utf8")));

describe("translation files", () => {
  const folders = readdirSync(root);

  it("exist only for the known languages and namespaces", () => {
    for (const lng of folders) {
      expect(LANGUAGE_CODES).toContain(lng);
      for (const file of readdirSync(join(root, lng))) {
        expect(NAMESPACES as readonly string[]).toContain(file.replace(/\.json$/, ""));
      }
    }
  });

  const english = readdirSync(join(root, "en")).map((f) => f.replace(/\.json$/, ""));

  it("have English for every namespace the page loads so far", () => {
    expect(english).toEqual(
      expect.arrayContaining(["err", "lp", "mnu", "app", "blp", "bc", "bd", "sd", "wlp", "wc", "wd", "sdr", "rs", "alp", "acc", "acd", "ccd", "str", "sttc", "mlp", "mc", "md", "cmd", "mmd", "cad", "ime"]),
    );
  });

  for (const lng of LANGUAGE_CODES.filter((l) => l !== "en")) {
    for (const ns of english) {
      it(`${lng}/${ns} matches English`, () => {
        expect(existsSync(join(root, lng, `${ns}.json`)), `${lng}/${ns}.json is missing`).toBe(true);
        const en = read("en", ns);
        const other = read(lng, ns);
        expect([...other.keys()].sort()).toEqual([...en.keys()].sort());
        for (const [key, text] of en) {
          expect(placeholders(other.get(key) ?? ""), `${lng}:${ns}:${key}`).toEqual(placeholders(text));
          if (text.trim() !== "") expect(other.get(key)?.trim(), `${lng}:${ns}:${key} is empty`).not.toBe("");
        }
        // Product names and borrowed words legitimately stay English, but a file that is mostly
        // English is a copy that was never translated.
        if (en.size >= 4) {
          const same = [...en].filter(([key, text]) => other.get(key) === text).length;
          expect(same / en.size, `${lng}/${ns}: ${same} of ${en.size} texts are still English`).toBeLessThanOrEqual(0.5);
        }
      });
    }
  }
});
