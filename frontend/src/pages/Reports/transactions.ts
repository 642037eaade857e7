// How the report pages read rows of the transaction log: the search, and the cells' texts; and
// the made-up rows their libraries are run on once before a first visit.
import { shortenAddress } from "../../lib/format";
import type { TransactionRecord } from "../../shell/commands";

// The members the search box looks in, in this order.
const SEARCHED = ["tx_id", "symbol", "direction", "status", "from_address", "to_address", "cluster"] as const;

function searchText(r: TransactionRecord): string {
  return SEARCHED.map((k) => r[k])
    .filter((v): v is string => typeof v === "string" && v !== "")
    .join(" ")
    .toLowerCase();
}

/** The records whose searched members, joined by single blanks, contain the trimmed search. */
export function filterTransactions(records: TransactionRecord[], search: string): TransactionRecord[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return records;
  return records.filter((r) => searchText(r).includes(needle));
}

export const LAMPORTS_PER_SOL = 1e9;
/** The fraction digits a SOL amount is shown with. */
export const SOL_DIGITS = 6;

/** Lamports as SOL with six decimals, "" for none. */
export function formatLamports(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "";
  return `${(value / LAMPORTS_PER_SOL).toFixed(SOL_DIGITS)} SOL`;
}

/** A row's `token_decimals` as the fraction digits of its token, 0 to 18. */
export function tokenDigits(decimals: number | null): number {
  return decimals === null || !Number.isFinite(decimals) ? 0 : Math.min(18, Math.max(0, Math.trunc(decimals)));
}

// A raw integer amount with `decimals` fraction digits, computed on integers so that a token of
// 18 decimals loses no digit to floating point.
function scaleRaw(raw: number, decimals: number): string {
  const digits = tokenDigits(decimals);
  const value = BigInt(Math.trunc(raw));
  const negative = value < 0n;
  const abs = negative ? -value : value;
  const unit = 10n ** BigInt(digits);
  const whole = (abs / unit).toString();
  const fraction = digits > 0 ? "." + (abs % unit).toString().padStart(digits, "0") : "";
  return `${negative ? "-" : ""}${whole}${fraction}`;
}

/** Token rows carry their mint's address; the SOL transfer writes "SOL" there. */
export function isTokenRow(r: TransactionRecord): boolean {
  const mint = (r.mint ?? "").trim();
  return mint !== "" && mint !== "SOL";
}

/** The name of a token row's unit: its symbol, or its shortened mint when it has none. */
export function tokenUnitName(r: TransactionRecord): string {
  return (r.symbol ?? "").trim() || shortenAddress((r.mint ?? "").trim(), 4, 4);
}

/**
 * The "Amount" cell: lamports as SOL for SOL rows; for token rows the raw amount scaled by the
 * row's `token_decimals` and named by its symbol (or its shortened mint when it has none).
 */
export function formatAmount(r: TransactionRecord): string {
  if (!isTokenRow(r)) return formatLamports(r.amount);
  if (r.amount === null || !Number.isFinite(r.amount)) return "";
  return `${scaleRaw(r.amount, r.token_decimals ?? 0)} ${tokenUnitName(r)}`;
}

// What `Date.prototype.toLocaleString()` shows (the default locale; every date and time field,
// numeric), made once: `toLocaleString` builds its formatter anew on every call, a millisecond
// a cell in the web view.
let localDateTime: Intl.DateTimeFormat | null = null;

/** Unix seconds as the web view's local date and time, "" for none. */
export function formatTime(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return "";
  localDateTime ??= new Intl.DateTimeFormat(undefined, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  });
  return localDateTime.format(new Date(seconds * 1000));
}

/**
 * Made-up rows of the log's shape, on which the report pages' libraries run their code once
 * before a first visit (./gridRehearsal.ts, ./engineRehearsal.ts): every column filled, and more
 * than one group at each level of the analytics view.
 */
export const SAMPLE_RECORDS: readonly TransactionRecord[] = [0, 1, 2, 3].map((i) => ({
  tx_id: `rehearsal-${i}`,
  watched_address: "rehearsal",
  mint: "rehearsal",
  symbol: i < 2 ? "A" : "B",
  network: "rehearsal",
  direction: i % 2 === 0 ? "in" : "out",
  status: "rehearsal",
  amount: i + 1,
  network_fee: 1,
  provider_fee: 0,
  native_fee_symbol: "A",
  token_decimals: 9,
  from_address: "rehearsal",
  to_address: "rehearsal",
  timestamp: i,
  created_at: i,
  slot: i,
  confirmations: 0,
  block_height: i,
  internal: i === 0,
  raw_data: "{}",
  note: "",
  cluster: "rehearsal",
}));
