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

// A raw amount as exact digits: the sign, the whole part and `decimals` fraction digits. Balances
// are written from these, cut at the digits shown and never rounded: a balance rounded up would
// show more than the wallet holds. Null for what is no whole number of raw units.
interface RawDigits {
  negative: boolean;
  whole: bigint;
  fraction: string;
}

function rawDigits(raw: RawAmount, decimals: number): RawDigits | null {
  let units: bigint;
  if (typeof raw === "bigint") units = raw;
  else if (typeof raw === "number" && Number.isSafeInteger(raw)) units = BigInt(raw);
  else if (typeof raw === "string" && /^-?\d+$/.test(raw.trim())) units = BigInt(raw.trim());
  else return null;
  const negative = units < 0n;
  const magnitude = negative ? -units : units;
  const d = clampDigits(decimals);
  const scale = 10n ** BigInt(d);
  return { negative, whole: magnitude / scale, fraction: (magnitude % scale).toString().padStart(d, "0") };
}

function decimalSeparator(locale: string): string {
  return formatter(locale, 1, 1).formatToParts(1.1).find((p) => p.type === "decimal")?.value ?? ".";
}

// The digits written in the locale's way with `shown` fraction digits cut (or padded), trailing
// zeros dropped when `trimZeros`.
function writeDigits({ negative, whole, fraction }: RawDigits, shown: number, trimZeros: boolean, locale: string): string {
  let digits = fraction.slice(0, shown).padEnd(shown, "0");
  if (trimZeros) digits = digits.replace(/0+$/, "");
  const sign = negative && (whole > 0n || /[1-9]/.test(digits)) ? "-" : "";
  const integer = formatter(locale, 0, 0).format(whole);
  return sign + integer + (digits === "" ? "" : decimalSeparator(locale) + digits);
}

/**
 * A raw amount with exactly `shown` fraction digits, cut rather than rounded (a balance shown to
 * six digits never exceeds what is held).
 */
export function formatCutAmount(raw: RawAmount, decimals: number, shown: number, locale = numberLocale()): string {
  const digits = rawDigits(raw, decimals);
  if (digits === null) {
    const amount = toAmount(raw, decimals);
    return amount === null ? "0" : formatNumber(amount, { minFractionDigits: shown, maxFractionDigits: shown, trimZeros: false }, locale);
  }
  return writeDigits(digits, clampDigits(shown), false, locale);
}

/** The full amount of a raw integer with its decimals: exact digits, grouped, untrimmed. */
export function formatFullAmount(raw: RawAmount, decimals: number, locale = numberLocale()): string {
  return formatCutAmount(raw, decimals, clampDigits(decimals), locale);
}

const UNITS: [bigint, string][] = [
  [1_000_000_000n, "B"],
  [1_000_000n, "M"],
  [1_000n, "k"],
];

/** A raw token or SOL amount (smallest units) as short text, e.g. 1M234k567.890123. */
export function formatCompactAmount(raw: RawAmount, decimals: number, locale = numberLocale()): string {
  const digits = rawDigits(raw, decimals);
  if (digits === null) return formatCutAmount(raw, decimals, clampDigits(decimals), locale);
  const d = clampDigits(decimals);
  if (digits.whole < 1000n) return writeDigits(digits, d, false, locale);
  let out = digits.negative ? "-" : "";
  let rest = digits.whole;
  for (const [unit, suffix] of UNITS) {
    if (rest >= unit) {
      const whole = rest / unit;
      out += formatter(locale, 0, 0).format(whole) + suffix;
      rest -= whole * unit;
    }
  }
  // Whatever remains is written, even when its shown digits are all 0: 1,000.0000000001 is 1k0,
  // telling it from exactly 1,000 (1k).
  if (rest > 0n || /[1-9]/.test(digits.fraction)) {
    const remainder = writeDigits({ negative: false, whole: rest, fraction: digits.fraction }, Math.min(d, 9), true, locale);
    out += remainder;
  }
  return out;
}

export function shortenAddress(value: string | null | undefined, head = 6, tail = 6): string {
  if (!value) return "";
  if (value.length <= head + tail + 3) return value;
  return value.slice(0, head) + "…" + (tail > 0 ? value.slice(-tail) : "");
}
