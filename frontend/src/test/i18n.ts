// Translations for tests: the English files of public/locales, loaded in memory.
import i18next, { type i18n as I18n, type Resource } from "i18next";
import { initReactI18next } from "react-i18next";

const files = import.meta.glob("../../public/locales/*/*.json", { eager: true, import: "default" });

export function localeResources(): Resource {
  const out: Resource = {};
  for (const [path, content] of Object.entries(files)) {
    const m = /locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (!m) continue;
    const [, lng, ns] = m as unknown as [string, string, string];
    out[lng] ??= {};
    out[lng][ns] = content as Record<string, unknown>;
  }
  return out;
}

let ready: Promise<I18n> | null = null;

/** The page-wide instance, started once with English in memory (no HTTP back end). */
export function testI18n(): Promise<I18n> {
  ready ??= i18next
    .use(initReactI18next)
    .init({
      lng: "en",
      fallbackLng: "en",
      ns: ["err", "lp", "mnu", "app", "blp", "bc", "bd", "sd", "wlp", "wc", "wd", "sdr", "rs", "alp", "acc", "acd", "ccd", "str", "sttc", "mlp", "mc", "md", "cmd", "mmd", "cad", "ime"],
      defaultNS: "err",
      resources: localeResources(),
      interpolation: { escapeValue: false },
      react: { useSuspense: false },
    })
    .then(() => i18next);
  return ready;
}
