import i18n, { type i18n as I18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import HttpBackend from "i18next-http-backend";
import { initReactI18next } from "react-i18next";
import englishErrors from "../../public/locales/en/err.json";
import englishLogin from "../../public/locales/en/lp.json";
import {
  detectLanguage,
  FALLBACK_LANGUAGE,
  LANG_STORAGE_KEY,
  LANGUAGE_CODES,
  LOAD_PATH,
} from "./languages";

export const pelmorDetector = {
  name: "pelmor",
  lookup: () => detectLanguage(),
  cacheUserLanguage: () => {},
};

// The first screen is the login page: its texts come with the start, so the page does not wait on
// a second round of files before it can show the form. English, the fallback of every language,
// is in the bundle; another language's files are fetched together at the start.
const FIRST_SCREEN_NAMESPACES = ["err", "lp"];

/** Starts the translation library for the page; resolves once `err` and `lp` have arrived. */
export async function initI18n(instance: I18n = i18n): Promise<I18n> {
  const detector = new LanguageDetector();
  detector.addDetector(pelmorDetector);
  await instance
    .use(HttpBackend)
    .use(detector)
    .use(initReactI18next)
    .init({
      fallbackLng: FALLBACK_LANGUAGE,
      supportedLngs: [...LANGUAGE_CODES],
      nonExplicitSupportedLngs: false,
      // "zh-TW" must not also fetch a "zh" file that does not exist.
      load: "currentOnly",
      ns: FIRST_SCREEN_NAMESPACES,
      defaultNS: "err",
      // A store of its own for every start: the library adds the files it loads to this object.
      resources: { en: { err: englishErrors, lp: englishLogin } },
      // The bundled files stand beside the ones the HTTP back end loads.
      partialBundledLanguages: true,
      debug: false,
      // A file that cannot be fetched falls back to English soon, not after the default retries.
      maxRetries: 2,
      retryTimeout: 200,
      returnNull: false,
      interpolation: { escapeValue: false },
      backend: { loadPath: LOAD_PATH },
      detection: {
        order: ["pelmor"],
        caches: ["localStorage"],
        lookupLocalStorage: LANG_STORAGE_KEY,
      },
      react: { useSuspense: true },
    });
  return instance;
}

export default i18n;
