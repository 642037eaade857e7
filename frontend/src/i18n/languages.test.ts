import { describe, expect, it } from "vitest";
import { chooseLanguage, detectLanguage, LANGUAGES, NAMESPACES } from "./languages";

const storage = (value: string | null) => ({ getItem: () => value });

describe("chooseLanguage", () => {
  it.each([
    [["pt-BR"], "pt"],
    [["zh-CN"], "zh-TW"],
    [["zh-tw"], "zh-TW"],
    [["es-CL"], "es"],
    // an exact code anywhere in the list beats a regional variant before it
    [["es-CL", "en"], "en"],
    [["ru"], "en"],
    [["ru", "de-CH"], "de"],
    [["C"], "en"],
    [["", "  ", "fr"], "fr"],
    [["ru-RU", "pt-PT", "de"], "de"],
    [[], "en"],
  ])("%j gives %s", (candidates, want) => {
    expect(chooseLanguage(candidates)).toBe(want);
  });
});

describe("detectLanguage", () => {
  it.each([
    ["the web view's language", "", null, ["es-CL"], "es"],
    ["a stored lang over the system's", "", "ja", ["de-DE"], "ja"],
    ["the query's lng over both", "?lng=de", "ja", ["fr"], "de"],
    ["an unsupported stored value falls through", "", "xx", ["it-IT"], "it"],
    ["a POSIX C locale", "", null, ["C"], "en"],
  ])("%s", (_name, search, stored, nav, want) => {
    expect(detectLanguage({ search, storage: storage(stored), navigatorLanguages: nav })).toBe(want);
  });

  it("survives a storage that throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
    };
    expect(detectLanguage({ search: "", storage: broken, navigatorLanguages: ["ko"] })).toBe("ko");
  });
});

describe("tables", () => {
  it("lists 15 languages and 27 namespaces, each once", () => {
    expect(new Set(LANGUAGES.map((l) => l.code)).size).toBe(15);
    expect(new Set(NAMESPACES).size).toBe(27);
    expect(LANGUAGES[0]?.code).toBe("en");
    expect(LANGUAGES.find((l) => l.code === "es")?.label).toBe("Español");
  });
});
