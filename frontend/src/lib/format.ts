import i18n from "i18next";

export type NumberLocale = "de-DE" | "en-US";

export function numberLocale(language: string | undefined = i18n.language): NumberLocale {
  return language?.toLowerCase().startsWith("de") ? "de-DE" : "en-US";
}

export interface FormatNumberOptions {
  maxFractionDigits?: number;
  minFractionDigits?: number;
  trimZeros?: boolean;
}

const formatters = new Map<string, Intl.NumberFormat>();

function formatter(locale: string, min: number, max: number): Intl.NumberFormat {
  const key = `${locale}|${min}|${max}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.NumberFormat(locale, {
      useGrouping: true,
      minimumFractionDigits: min,
      maximumFractionDigits: max,
    });
    formatters.set(key, f);
  }
  return f;
}

export function formatNumber(
  value: number,
  { maxFractionDigits = 9, minFractionDigits = 0, trimZeros = true }: FormatNumberOptions = {},
  locale: string = numberLocale(),
): string {
  const max = Math.max(maxFractionDigits, minFractionDigits);
  const f = formatter(locale, minFractionDigits, max);
  const out = f.format(value);
  if (!trimZeros) return out;
  const decimal = f.formatToParts(1.1).find((p) => p.type === "decimal")?.value ?? ".";
  const at = out.lastIndexOf(decimal);
  if (at < 0) return out;
  let end = out.length;
  while (end > at + 1 && out[end - 1] === "0") end--;
  if (end === at + 1) end = at;
  return out.slice(0, end);
}

export type RawAmount = number | bigint | string | null | undefined;

function clampDigits(decimals: number): number {
  if (!Number.isFinite(decimals)) return 0;
  return Math.min(18, Math.max(0, Math.trunc(decimals)));
}

function toAmount(raw: RawAmount, decimals: number): number | null {
  if (raw === null || raw === undefined || raw === "") return null;
  const n = Number(raw);
  if (!Number.isFinite(n)) return null;
  return n / 10 ** decimals;
}

/** The full amount of a raw integer with its decimals: exact digits, grouped, untrimmed. */
export function formatFullAmount(raw: RawAmount, decimals: number, locale = numberLocale()): string {
  const amount = toAmount(raw, decimals);
  if (amount === null) return "0";
  const d = clampDigits(decimals);
  return formatNumber(amount, { minFractionDigits: d, maxFractionDigits: d, trimZeros: false }, locale);
}

const UNITS: [number, string][] = [
  [1e9, "B"],
  [1e6, "M"],
  [1e3, "k"],
];

/** A raw token or SOL amount (smallest units) as short text, e.g. 1M234k567.890123. */
export function formatCompactAmount(raw: RawAmount, decimals: number, locale = numberLocale()): string {
  const amount = toAmount(raw, decimals);
  if (amount === null) return "0";
  const d = clampDigits(decimals);
  if (Math.abs(amount) < 1000) {
    return formatNumber(amount, { minFractionDigits: d, maxFractionDigits: d, trimZeros: false }, locale);
  }
  let out = amount < 0 ? "-" : "";
  let rest = Math.abs(amount);
  for (const [unit, suffix] of UNITS) {
    if (rest >= unit) {
      const whole = Math.floor(rest / unit);
      out += formatNumber(whole, { maxFractionDigits: 0 }, locale) + suffix;
      rest -= whole * unit;
    }
  }
  // Whatever remains is written, even when its shown digits round to "0": 1,000.0000000001 is
  // 1k0, telling it from exactly 1,000 (1k).
  if (rest > 0) out += formatNumber(rest, { maxFractionDigits: Math.min(d, 9) }, locale);
  return out;
}

export function shortenAddress(value: string | null | undefined, head = 6, tail = 6): string {
  if (!value) return "";
  if (value.length <= head + tail + 3) return value;
  return value.slice(0, head) + "…" + (tail > 0 ? value.slice(-tail) : "");
}
