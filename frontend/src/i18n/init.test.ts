// The real start-up of the translation library, with its HTTP back end served from the files
// of public/locales through a stub of fetch.
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { render, screen } from "@testing-library/react";
import i18next from "i18next";
import { createElement } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppLayout } from "../app/AppLayout";
import { defaultHandlers } from "../test/app";
import { installFakeBridge } from "../test/fakeBridge";
import { TestProviders } from "../test/render";
import { initI18n } from "./index";

const root = join(__dirname, "../../public/locales");

function serveLocales({ englishOnly = false } = {}) {
  const requested: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    const path = String(url);
    requested.push(path);
    const file = join(root, path.replace(/^\/locales\//, ""));
    const hidden = englishOnly && !path.startsWith("/locales/en/");
    if (hidden || !path.startsWith("/locales/") || !existsSync(file)) return new Response("not found", { status: 404 });
    return new Response(readFileSync(file, "utf8"), { status: 200, headers: { "Content-Type": "application/json" } });
  });
  return requested;
}

async function start({ search = "", stored, languages }: { search?: string; stored?: string; languages: string[] }) {
  window.history.replaceState(null, "", `/${search}`);
  if (stored) localStorage.setItem("lang", stored);
  vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
  const instance = i18next.createInstance();
  await initI18n(instance);
  return instance;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
});

describe("initI18n", () => {
  it("starts in English from the bundle, asking for no file, and stores the choice", async () => {
    const requested = serveLocales();
    const i18n = await start({ languages: ["pt-BR", "en"] });
    expect(i18n.language).toBe("en");
    expect(localStorage.getItem("lang")).toBe("en");
    expect(requested).toEqual([]);
    expect(i18n.t("toast.message")).toBe("An error occurred. See the error log for details.");
    expect(i18n.t("login.title", { ns: "lp" })).toBe("Login");
  });

  it("fetches the login page's texts with the error texts, in one round", async () => {
    const requested = serveLocales();
    const i18n = await start({ languages: ["de-DE"] });
    expect(i18n.language).toBe("de");
    expect(requested.sort()).toEqual(["/locales/de/err.json", "/locales/de/lp.json"]);
    expect(i18n.hasResourceBundle("de", "lp")).toBe(true);
  });

  it.each([
    [["en-US"], []],
    [["de-DE"], ["/locales/de/err.json", "/locales/de/lp.json"]],
  ])("shows the login form for %j after asking for %j only", async (languages, files) => {
    const requested = serveLocales();
    await start({ languages });
    installFakeBridge(defaultHandlers());
    render(createElement(TestProviders, null, createElement(MemoryRouter, null, createElement(AppLayout))));
    expect(await screen.findByRole("button", { name: /^(Create new DB|Neue DB erstellen)$/ })).toBeVisible();
    expect(document.querySelector("form input[type=password]")).not.toBeNull();
    // Nothing else is waited for: the settings drawer's texts come when it is first opened.
    expect(requested.sort()).toEqual(files);
  });

  it("prefers the query over the stored language over the system's", async () => {
    serveLocales();
    expect((await start({ search: "?lng=de", stored: "ja", languages: ["fr"] })).language).toBe("de");
    localStorage.clear();
    expect((await start({ stored: "ja", languages: ["fr"] })).language).toBe("ja");
  });

  it("falls back to English texts where a language has no file, without asking for a bare zh", async () => {
    const requested = serveLocales({ englishOnly: true });
    const i18n = await start({ languages: ["zh-CN"] });
    expect(i18n.language).toBe("zh-TW");
    expect(requested.sort()).toEqual(["/locales/zh-TW/err.json", "/locales/zh-TW/lp.json"]);
    expect(i18n.t("login.title", { ns: "lp" })).toBe("Login");
    expect(i18n.t("no.such.key", { ns: "lp", defaultValue: "built-in" })).toBe("built-in");
    expect(i18n.t("no.such.key", { ns: "lp" })).toBe("no.such.key");
    await i18n.loadNamespaces("mnu");
    expect(requested).toContain("/locales/en/mnu.json");
  });

  it("keeps working when a file cannot be loaded at all", async () => {
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("network down");
    });
    const i18n = await start({ languages: ["fr"] }).catch(() => null);
    expect(i18n).not.toBeNull();
    expect(i18n!.language).toBe("fr");
    expect(i18n!.t("toast.message")).toBe("An error occurred. See the error log for details.");
    await i18n!.loadNamespaces("mnu").catch(() => {});
    expect(i18n!.t("menu.ariaOpen", { ns: "mnu" })).toBe("menu.ariaOpen");
  });
});
