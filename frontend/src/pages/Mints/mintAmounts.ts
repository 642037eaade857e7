// What the on-chain mint dialogs compute from their fields: the raw amount sent to the chain, the
// wallet choices, and whether the create button may be pressed.
import type { WalletWithBox } from "../../shell/commands";

export const MINT_SCALES = { unit: 1, k: 1_000, m: 1_000_000, b: 1_000_000_000 } as const;
export type MintScale = keyof typeof MINT_SCALES;
export const SCALE_KEYS = Object.keys(MINT_SCALES) as MintScale[];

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

/** A cleared scale choice (or anything unknown) counts as single tokens. */
export function scaleOf(value: string | null | undefined): MintScale {
  return SCALE_KEYS.find((key) => key === value) ?? "unit";
}

/** The decimals a listed mint may have (the mint list file allows the same). */
export const MAX_LIST_DECIMALS = 18;

/** The decimals of a listed mint as the field shows them: a whole number from 0 to 18, else null. */
export function listDecimalsOf(value: NumberField): number | null {
  const decimals = numberOf(value);
  return decimals !== null && Number.isInteger(decimals) && decimals >= 0 && decimals <= MAX_LIST_DECIMALS ? decimals : null;
}

/**
 * Tokens × scale × 10^decimals, rounded half up, in double precision as the chain commands take
 * it; null while the amount or the decimals are not numbers or the decimals are negative.
 */
export function rawAmount(amountField: NumberField, scale: MintScale, decimalsField: NumberField): number | null {
  const amount = numberOf(amountField);
  const decimals = numberOf(decimalsField);
  if (amount === null || decimals === null || decimals < 0) return null;
  return Math.round(amount * MINT_SCALES[scale] * 10 ** decimals);
}

export interface WalletChoiceGroup {
  group: string;
  items: { value: string; label: string; description: string }[];
}

/** All wallets, grouped by box in the order in which each box's first wallet comes. */
export function walletChoices(wallets: readonly WalletWithBox[]): WalletChoiceGroup[] {
  const groups = new Map<string, WalletChoiceGroup>();
  for (const w of wallets) {
    let group = groups.get(w.box_title);
    if (!group) {
      group = { group: w.box_title, items: [] };
      groups.set(w.box_title, group);
    }
    group.items.push({ value: w.id, label: w.title, description: w.public_key });
  }
  return [...groups.values()];
}

export function publicKeyOf(wallets: readonly WalletWithBox[], id: string | null): string | undefined {
  if (id === null) return undefined;
  return wallets.find((w) => w.id === id)?.public_key;
}

export interface CreateMintFields {
  signerId: string | null;
  symbol: string;
  decimals: NumberField;
  initialSupply: NumberField;
  freezeAuthorityId: string | null;
  busy: boolean;
}

export const MAX_CREATE_DECIMALS = 9;

export function canCreateMint({ signerId, symbol, decimals: decimalsField, initialSupply, freezeAuthorityId, busy }: CreateMintFields): boolean {
  const decimals = numberOf(decimalsField);
  const supply = numberOf(initialSupply);
  return (
    !busy &&
    signerId !== null &&
    symbol.trim() !== "" &&
    decimals !== null &&
    decimals >= 0 &&
    decimals <= MAX_CREATE_DECIMALS &&
    supply !== null &&
    supply >= 0 &&
    freezeAuthorityId !== null
  );
}
