// Amounts typed in whole units (SOL, tokens) and their raw integers (lamports, smallest token units).
//
// A typed amount is read as a plain decimal number of the page's language: digits, and at most one
// decimal separator, the one the page writes its numbers with. Nothing else is read: a field that
// guessed ("1,000.5" as 1.0005, "1e-3" as -13) would send an amount nobody typed. The raw amount
// is cut from the typed digits, never computed in floating point, and an amount with digits below
// the smallest unit is refused rather than rounded: the amount sent is the amount typed.
import { numberLocale } from "./format";

/** The decimal separator of the page's numbers in `language` (the page's language by default). */
export function decimalSeparator(language?: string): "." | "," {
  return numberLocale(language) === "de-DE" ? "," : ".";
}

/** A typed amount as the page reads it. */
export type TypedAmount =
  | { kind: "empty" }
  /** Not a plain decimal number in the page's language. */
  | { kind: "invalid" }
  | {
      kind: "number";
      negative: boolean;
      /** The digits before the separator, without leading zeros ("" for none). */
      whole: string;
      /** The digits after it, without trailing zeros. */
      fraction: string;
      /** How many digits were typed after it, trailing zeros too. */
      places: number;
      /** The number, as JavaScript reads its digits. */
      value: number;
    };

const DIGITS = /^\d*$/;

/** Reads a field's text: surrounding white space is ignored, a sign may lead. */
export function readAmount(text: string, separator: "." | "," = decimalSeparator()): TypedAmount {
  let rest = text.trim();
  if (rest === "") return { kind: "empty" };
  const negative = rest.startsWith("-");
  if (negative || rest.startsWith("+")) rest = rest.slice(1);
  const parts = rest.split(separator);
  const [wholeText = "", fractionText = ""] = parts;
  if (parts.length > 2 || !DIGITS.test(wholeText) || !DIGITS.test(fractionText) || wholeText + fractionText === "") {
    return { kind: "invalid" };
  }
  const whole = wholeText.replace(/^0+/, "");
  const fraction = fractionText.replace(/0+$/, "");
  const value = Number(`${negative ? "-" : ""}${whole || "0"}.${fraction || "0"}`);
  return { kind: "number", negative, whole, fraction, places: fractionText.length, value };
}

/** The largest raw amount the chain counts: an unsigned 64-bit integer. */
export const MAX_RAW_AMOUNT = 2n ** 64n - 1n;

/** Why a typed amount has no raw amount. */
export type RawRefusal = "tooManyDecimals" | "tooLong";

export type RawReading = { raw: bigint; refusal?: undefined } | { raw?: undefined; refusal: RawRefusal };

/**
 * The raw units of a typed (not negative) amount with `decimals`, its point moved `places` more to
 * the right (a scale of thousands is 3): refused with "tooManyDecimals" when digits other than
 * zeros would stay behind the point, with "tooLong" beyond 64 bits.
 */
export function rawUnitsOf(amount: { whole: string; fraction: string }, decimals: number, places = 0): RawReading {
  const shift = decimals + places;
  if (amount.fraction.length > shift) return { refusal: "tooManyDecimals" };
  const raw = BigInt(amount.whole + amount.fraction.padEnd(shift, "0"));
  return raw > MAX_RAW_AMOUNT ? { refusal: "tooLong" } : { raw };
}

/**
 * Whether the amount goes to the back end unchanged as a JavaScript number: a number keeps about
 * 16 significant digits, and the back end takes the shortest digits that read back as it.
 */
export function sendsAsTyped(amount: { whole: string; fraction: string; value: number }): boolean {
  const sent = plainDigits(Math.abs(amount.value));
  return sent.whole.replace(/^0+/, "") === amount.whole && sent.fraction.replace(/0+$/, "") === amount.fraction;
}

/** Whether a raw amount sent as a JavaScript number arrives unchanged (exact below 2^53, and beyond for some). */
export function rawSendsAsTyped(raw: bigint): boolean {
  return BigInt(Number(raw)) === raw;
}

/** Why a typed amount cannot be sent; the tabs and dialogs word each fault in their own texts. */
export type AmountFault = "empty" | "invalid" | "negative" | "zero" | RawRefusal;

export type AmountCheck = { ok: true; raw: bigint; value: number } | { ok: false; fault: AmountFault };

export interface AmountRules {
  /**
   * How the amount reaches the back end: as the typed number (`amount`, the transfers, which
   * convert it there) or as its raw units (`raw`, the mint commands).
   */
  sent: "amount" | "raw";
  /** Places the point moves beyond the decimals: 3 for an amount in thousands. */
  places?: number;
  /** Whether zero may be sent (an initial supply of none). */
  zero?: boolean;
}

/**
 * A typed amount checked for sending with `decimals`: a plain number of the page's language,
 * above zero (or zero where allowed), without digits below the smallest unit, within 64 bits of
 * raw units, and arriving at the back end as typed.
 */
export function checkTypedAmount(text: string, decimals: number, rules: AmountRules, separator?: "." | ","): AmountCheck {
  const typed = readAmount(text, separator);
  if (typed.kind !== "number") return { ok: false, fault: typed.kind };
  const zero = typed.whole === "" && typed.fraction === "";
  if (zero && !rules.zero) return { ok: false, fault: "zero" };
  if (typed.negative && !zero) return { ok: false, fault: "negative" };
  const units = rawUnitsOf(typed, decimals, rules.places);
  if (units.refusal !== undefined) return { ok: false, fault: units.refusal };
  const arrives = rules.sent === "amount" ? sendsAsTyped(typed) : rawSendsAsTyped(units.raw);
  return arrives ? { ok: true, raw: units.raw, value: Math.abs(typed.value) } : { ok: false, fault: "tooLong" };
}

/** A whole number from `min` to `max` as typed in a field ("06" is 6), or null. */
export function wholeNumberIn(text: string, min: number, max: number): number | null {
  const typed = readAmount(text, ".");
  if (typed.kind !== "number" || typed.fraction !== "" || typed.negative) return null;
  const n = typed.whole === "" ? 0 : Number(typed.whole);
  return n >= min && n <= max ? n : null;
}

const SHORTEST = /^(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/;

/** The digits before and after the decimal point of a finite non-negative number, without exponent. */
function plainDigits(value: number): { whole: string; fraction: string } {
  const m = SHORTEST.exec(value.toString());
  if (!m) throw new RangeError(`not a plain number: ${value}`);
  const [, intPart = "0", fracPart = "", exp = "0"] = m;
  const digits = intPart + fracPart;
  const point = intPart.length + Number(exp);
  if (point <= 0) return { whole: "0", fraction: "0".repeat(-point) + digits };
  if (point >= digits.length) return { whole: digits + "0".repeat(point - digits.length), fraction: "" };
  return { whole: digits.slice(0, point), fraction: digits.slice(point) };
}

/** ⌊value × 10^decimals⌋ of the decimal the number stands for; null for a negative or non-finite value. */
export function toRawUnits(value: number, decimals: number): bigint | null {
  if (!Number.isFinite(value) || value < 0 || !Number.isInteger(decimals) || decimals < 0) return null;
  const { whole, fraction } = plainDigits(value);
  const kept = fraction.slice(0, decimals).padEnd(decimals, "0");
  return BigInt(whole + kept);
}

/** ⌊amountSol × 10^9⌋ lamports, as the quote request takes it; null for a negative or non-finite amount. */
export function solToLamports(amountSol: number): number | null {
  const lamports = toRawUnits(amountSol, 9);
  return lamports === null ? null : Number(lamports);
}
