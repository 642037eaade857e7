export interface Language {
  code: string;
  label: string;
  flag: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: "en", label: "English", flag: "🇬🇧" },
  { code: "de", label: "Deutsch", flag: "🇩🇪" },
  { code: "fr", label: "Français", flag: "🇫🇷" },
  { code: "es", label: "Español", flag: "🇪🇸" },
  { code: "it", label: "Italiano", flag: "🇮🇹" },
  { code: "nl", label: "Nederlands", flag: "🇳🇱" },
  { code: "pt", label: "Português", flag: "🇵🇹" },
  { code: "pl", label: "Polski", flag: "🇵🇱" },
  { code: "tr", label: "Türkçe", flag: "🇹🇷" },
  { code: "hi", label: "हिन्दी", flag: "🇮🇳" },
  { code: "ar", label: "العربية", flag: "🇦🇪" },
  { code: "ja", label: "日本語", flag: "🇯🇵" },
  { code: "ko", label: "한국어", flag: "🇰🇷" },
  { code: "he", label: "עברית", flag: "🇮🇱" },
  { code: "zh-TW", label: "繁體中文", flag: "🇹🇼" },
];

export const LANGUAGE_CODES: readonly string[] = LANGUAGES.map((l) => l.code);

export const FALLBACK_LANGUAGE = "en";

export const NAMESPACES = [
  "acc", "acd", "alp", "app", "bc", "bd", "blp", "cad", "ccd", "cmd", "err", "ime", "lp", "mc",
  "md", "mlp", "mmd", "mnu", "rs", "sd", "sdr", "str", "sttc", "tg", "wc", "wd", "wlp",
] as const;

export const LANG_STORAGE_KEY = "lang";
export const LOAD_PATH = "/locales/{{lng}}/{{ns}}.json";

function languagePart(code: string): string {
  return code.split(/[-_]/)[0]?.toLowerCase() ?? "";
}

function exact(candidate: string): string | undefined {
  const lower = candidate.toLowerCase().replace("_", "-");
  return LANGUAGE_CODES.find((c) => c.toLowerCase() === lower);
}

/**
 * The language in force: the first candidate that is a supported code; else, candidate by
 * candidate, its language part or the first supported code with that part ("zh-TW" for zh-CN);
 * else English. Junk such as the "C" of a bare POSIX locale simply matches nothing.
 */
export function chooseLanguage(candidates: readonly (string | null | undefined)[]): string {
  const tags = candidates.filter((c): c is string => typeof c === "string" && c.trim() !== "");
  for (const tag of tags) {
    const hit = exact(tag.trim());
    if (hit) return hit;
  }
  for (const tag of tags) {
    const part = languagePart(tag.trim());
    const hit = LANGUAGE_CODES.find((c) => c === part) ?? LANGUAGE_CODES.find((c) => languagePart(c) === part);
    if (hit) return hit;
  }
  return FALLBACK_LANGUAGE;
}

export interface LanguageSources {
  search: string;
  storage: Pick<Storage, "getItem"> | null;
  navigatorLanguages: readonly string[];
}

export function browserSources(): LanguageSources {
  let storage: Storage | null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  const nav = typeof navigator === "undefined" ? [] : navigator.languages?.length ? navigator.languages : [navigator.language];
  return { search: window.location.search, storage, navigatorLanguages: nav };
}

/** Candidates in the order of detection: query "lng", stored "lang", the web view's languages. */
export function languageCandidates({ search, storage, navigatorLanguages }: LanguageSources): string[] {
  const out: string[] = [];
  const q = new URLSearchParams(search).get("lng");
  if (q) out.push(q);
  let stored: string | null;
  try {
    stored = storage?.getItem(LANG_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  if (stored) out.push(stored);
  out.push(...navigatorLanguages);
  return out;
}

export function detectLanguage(sources: LanguageSources = browserSources()): string {
  return chooseLanguage(languageCandidates(sources));
}
