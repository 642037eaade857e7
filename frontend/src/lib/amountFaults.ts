// The words for a typed amount that cannot be read or sent as typed. Every page with an amount
// field holds these texts in its own namespace under the same keys (below `prefix`):
//
//   amountInvalid       "Enter a plain number such as {{example}}."   (the example in the page's separator)
//   amountDecimals      "{{symbol}} has {{decimals}} decimals."
//   amountDecimalsOne   "{{symbol}} has 1 decimal."
//   amountTooLong       "Too many digits to send this amount exactly."
import { decimalSeparator, type AmountFault } from "./rawAmount";

/** A translation key of a page's namespace, with the values its text names. */
export interface Message {
  key: string;
  values?: Record<string, string | number>;
}

/**
 * The message for `fault` of an amount of the token `symbol` with `decimals`; null for the faults
 * each page words itself (empty, zero, negative).
 */
export function amountFaultMessage(fault: AmountFault, symbol: string, decimals: number, prefix: string, language?: string): Message | null {
  switch (fault) {
    case "invalid":
      return { key: `${prefix}amountInvalid`, values: { example: `1000${decimalSeparator(language)}5` } };
    case "tooManyDecimals":
      return { key: `${prefix}${decimals === 1 ? "amountDecimalsOne" : "amountDecimals"}`, values: { symbol, decimals } };
    case "tooLong":
      return { key: `${prefix}amountTooLong` };
    default:
      return null;
  }
}
