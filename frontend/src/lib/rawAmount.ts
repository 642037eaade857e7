// Amounts typed in whole units (SOL, tokens) as raw integers (lamports, smallest token units).
//
// Two rules, each where its command wants it: the transfers and the quote cut the typed digits
// (`toRawUnits`); the on-chain mint commands take the product rounded half up in double precision
// (`rawAmount`), as they always have.
//
// Multiplying the number by 10^decimals in floating point lands just below the whole value for
// many ordinary inputs (0.000000029 × 10^9 is 28.999999999999996), so flooring that product would
// take a unit off what the user typed. The digits of the number's shortest text are exactly what
// was typed; the raw amount is cut from them instead.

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

/** A raw balance in whole units. */
export function uiAmountOf(raw: number, decimals: number): number {
  return raw / 10 ** decimals;
}

/** A number field's value: a number, or its text as typed ("" while the field is empty). */
export type NumberField = number | string;

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)$/;

/**
 * The number a field shows: a text as typed counts as well ("007", "1.50", "2."), so the value
 * sent is the value shown; null while it is empty or not a number.
 */
export function numberOf(value: NumberField | null | undefined): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  const text = value.trim();
  return DECIMAL.test(text) ? Number(text) : null;
}

/**
 * Amount × multiplier × 10^decimals, rounded half up, in double precision as the mint commands
 * take it; null while the amount or the decimals are not numbers or the decimals are negative.
 */
export function rawAmount(amountField: NumberField, multiplier: number, decimalsField: NumberField): number | null {
  const amount = numberOf(amountField);
  const decimals = numberOf(decimalsField);
  if (amount === null || decimals === null || decimals < 0) return null;
  return Math.round(amount * multiplier * 10 ** decimals);
}
