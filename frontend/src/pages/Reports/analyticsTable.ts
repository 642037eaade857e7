// What the analytics engine is given of the log, and the view it shows of it. The log keeps SOL
// amounts in lamports and token amounts in raw units of each mint; summed as they are, a group
// holding both adds numbers of different units into one. The engine gets every amount in the
// unit the transactions table shows it in (SOL, or whole tokens of its mint), each row is
// grouped under a name of its own unit, and a sum that would add amounts of different units (the
// total row over every unit) is left out.
import { shortenAddress } from "../../lib/format";
import type { TransactionRecord } from "../../shell/commands";
import { isTokenRow, LAMPORTS_PER_SOL, SOL_DIGITS, tokenDigits, tokenUnitName } from "./transactions";

/**
 * The engine's column types. Given with the table rather than taken from the values: an amount
 * in its unit is a fraction, and a first row of whole amounts would have made the column one of
 * integers that cuts the fractions of every later row.
 */
export const ENGINE_SCHEMA = {
  tx_id: "string",
  watched_address: "string",
  mint: "string",
  symbol: "string",
  network: "string",
  direction: "string",
  status: "string",
  amount: "float",
  network_fee: "float",
  provider_fee: "float",
  native_fee_symbol: "string",
  token_decimals: "integer",
  from_address: "string",
  to_address: "string",
  timestamp: "integer",
  created_at: "integer",
  slot: "integer",
  confirmations: "integer",
  block_height: "integer",
  internal: "boolean",
  raw_data: "string",
  note: "string",
  cluster: "string",
} as const;

export type EngineRow = Omit<TransactionRecord, "amount" | "network_fee" | "provider_fee"> & {
  amount: number | null;
  network_fee: number | null;
  provider_fee: number | null;
};

/** The rows as the engine takes them, and what the view needs to know of their units. */
export interface EngineRows {
  rows: EngineRow[];
  // More than one unit among the amounts: no sum over all rows is true.
  mixedUnits: boolean;
  // The most fraction digits an amount's unit is shown with.
  amountDigits: number;
}

interface Unit {
  // SOL, or the token's mint.
  key: string;
  name: string;
  mint: string | null;
}

const SOL_UNIT: Unit = { key: "SOL", name: "SOL", mint: null };

function unitOf(r: TransactionRecord): Unit {
  if (!isTokenRow(r)) return SOL_UNIT;
  const mint = (r.mint ?? "").trim();
  return { key: `mint:${mint}`, name: tokenUnitName(r), mint };
}

/**
 * The name each unit is grouped under: its own name where no other unit bears it, else (for a
 * token) the name with its shortened mint, or with its whole mint where that too is shared.
 */
function unitNames(units: Unit[]): Map<string, string> {
  const distinct = (named: (u: Unit) => string) => {
    const count = new Map<string, number>();
    for (const u of units) count.set(named(u), (count.get(named(u)) ?? 0) + 1);
    return (u: Unit) => count.get(named(u)) === 1;
  };
  const plainIsOwn = distinct((u) => u.name);
  const short = (u: Unit) => (u.mint === null ? u.name : `${u.name} (${shortenAddress(u.mint, 4, 4)})`);
  const shortIsOwn = distinct(short);
  const names = new Map<string, string>();
  for (const u of units) {
    if (u.mint === null || plainIsOwn(u)) names.set(u.key, u.name);
    else names.set(u.key, shortIsOwn(u) ? short(u) : `${u.name} (${u.mint})`);
  }
  return names;
}

// An amount of `perUnit` raw units to the unit, in that unit; null for none.
const inUnits = (value: number | null, perUnit: number) =>
  value === null || !Number.isFinite(value) ? null : value / perUnit;
const lamportsToSol = (value: number | null) => inUnits(value, LAMPORTS_PER_SOL);

/**
 * Copies of the records for the engine: `amount` in SOL or whole tokens, the two fees in SOL, and
 * `symbol` the name of the amount's unit, which no other unit among the rows bears.
 */
export function engineRows(records: readonly TransactionRecord[]): EngineRows {
  const units = new Map<string, Unit>();
  let amountDigits = 0;
  for (const r of records) {
    const unit = unitOf(r);
    if (!units.has(unit.key)) units.set(unit.key, unit);
    amountDigits = Math.max(amountDigits, isTokenRow(r) ? tokenDigits(r.token_decimals) : SOL_DIGITS);
  }
  const names = unitNames([...units.values()]);
  const rows = records.map((r): EngineRow => {
    const unit = unitOf(r);
    return {
      ...r,
      symbol: names.get(unit.key) ?? unit.name,
      amount: unit === SOL_UNIT ? lamportsToSol(r.amount) : inUnits(r.amount, 10 ** tokenDigits(r.token_decimals)),
      network_fee: lamportsToSol(r.network_fee),
      provider_fee: lamportsToSol(r.provider_fee),
    };
  });
  return { rows, mixedUnits: units.size > 1, amountDigits };
}

export type ColorScheme = "light" | "dark";

/** The viewer's own theme of each colour scheme of the page. */
export function viewerTheme(scheme: ColorScheme): string {
  return scheme === "dark" ? "Pro Dark" : "Pro Light";
}

export const VIEW_CONFIG = {
  plugin: "datagrid",
  group_by: ["symbol", "direction", "status"],
  columns: [
    "amount",
    "network_fee",
    "provider_fee",
    "native_fee_symbol",
    "token_decimals",
    "cluster",
    "internal",
    "watched_address",
    "tx_id",
  ],
  // A group's decimals are its rows' decimals where they agree, not their sum; its fee symbol is
  // its rows' symbol, not a count of them.
  aggregates: {
    tx_id: "count",
    amount: "sum",
    network_fee: "sum",
    provider_fee: "sum",
    native_fee_symbol: "dominant",
    token_decimals: "unique",
  },
  sort: [["amount", "desc"]],
};

const fixedDigits = (digits: number) => ({ minimumFractionDigits: digits, maximumFractionDigits: digits });

/**
 * The viewer's configuration for rows made by `engineRows`: the grouped view, amounts with the
 * digits of their units, the total row's amount left out where the units are mixed (every group
 * below it is of one unit, the first grouping being by unit), and the theme of `scheme`.
 */
export function analyticsView(made: Pick<EngineRows, "mixedUnits" | "amountDigits">, scheme: ColorScheme) {
  return {
    ...VIEW_CONFIG,
    theme: viewerTheme(scheme),
    columns_config: {
      amount: { number_format: fixedDigits(made.amountDigits), ...(made.mixedUnits ? { aggregate_depth: 1 } : {}) },
      network_fee: { number_format: fixedDigits(SOL_DIGITS) },
      provider_fee: { number_format: fixedDigits(SOL_DIGITS) },
    },
  };
}
