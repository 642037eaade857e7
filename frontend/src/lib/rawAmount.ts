// Amounts typed in whole units (SOL, tokens) as raw integers (lamports, smallest token units).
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
