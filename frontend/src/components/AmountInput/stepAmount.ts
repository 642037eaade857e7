// The arrow keys and the spinner of an amount field: they step the typed amount by `step`, no
// lower than `min` and no higher than `max`, keeping as many fraction digits as the amount or the
// step has (0.0005 up by 0.1 is 0.1005). Decimal digits throughout, so a step never adds binary
// noise (0.1 + 0.2 is 0.3 here).
import { readAmount } from "../../lib/rawAmount";

export interface StepLimits {
  min?: number;
  max?: number;
  step?: number;
}

/** A number as a scaled integer at `places` fraction digits (exact for the limits' short texts). */
function scaled(value: number, places: number): bigint {
  const typed = readAmount(String(value), ".");
  if (typed.kind !== "number") return 0n;
  const units = BigInt(typed.whole + typed.fraction.padEnd(places, "0").slice(0, places));
  return typed.negative ? -units : units;
}

function fractionDigits(value: number): number {
  const typed = readAmount(String(value), ".");
  return typed.kind === "number" ? typed.fraction.length : 0;
}

function written(units: bigint, places: number, separator: string): string {
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(places + 1, "0");
  const whole = digits.slice(0, digits.length - places);
  const fraction = digits.slice(digits.length - places);
  return (negative ? "-" : "") + whole + (places > 0 ? separator + fraction : "");
}

/**
 * The text after one step up (`direction` 1) or down (-1). An empty field steps to the minimum
 * (or 0); a text that is not a number of the page stays as it is.
 */
export function stepAmount(text: string, direction: 1 | -1, { min, max, step = 1 }: StepLimits, separator: "." | ","): string {
  const typed = readAmount(text, separator);
  if (typed.kind === "invalid") return text;
  const places = Math.max(typed.kind === "number" ? typed.places : 0, fractionDigits(step));
  let next: bigint;
  if (typed.kind === "empty") {
    next = scaled(min ?? 0, places);
  } else {
    const units = BigInt(typed.whole + typed.fraction.padEnd(places, "0"));
    next = (typed.negative ? -units : units) + BigInt(direction) * scaled(step, places);
  }
  if (min !== undefined && next < scaled(min, places)) next = scaled(min, places);
  if (max !== undefined && next > scaled(max, places)) next = scaled(max, places);
  return written(next, places, separator);
}
