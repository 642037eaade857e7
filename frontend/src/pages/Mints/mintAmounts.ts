// What the on-chain mint dialogs compute from their fields: the raw amount sent to the chain, the
// wallet choices, and whether the create button may be pressed.
import type { WalletWithBox } from "../../shell/commands";

export const MINT_SCALES = { unit: 1, k: 1_000, m: 1_000_000, b: 1_000_000_000 } as const;
export type MintScale = keyof typeof MINT_SCALES;
export const SCALE_KEYS = Object.keys(MINT_SCALES) as MintScale[];

/** A number field's value: a number, or "" while the field is empty. */
export type NumberField = number | string;

export function isNumber(value: NumberField | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A cleared scale choice (or anything unknown) counts as single tokens. */
export function scaleOf(value: string | null | undefined): MintScale {
  return SCALE_KEYS.find((key) => key === value) ?? "unit";
}

/**
 * Tokens × scale × 10^decimals, rounded half up, in double precision as the chain commands take
 * it; null while the amount or the decimals are not numbers or the decimals are negative.
 */
export function rawAmount(amount: NumberField, scale: MintScale, decimals: NumberField): number | null {
  if (!isNumber(amount) || !isNumber(decimals) || decimals < 0) return null;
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

export function canCreateMint({ signerId, symbol, decimals, initialSupply, freezeAuthorityId, busy }: CreateMintFields): boolean {
  return (
    !busy &&
    signerId !== null &&
    symbol.trim() !== "" &&
    isNumber(decimals) &&
    decimals >= 0 &&
    decimals <= MAX_CREATE_DECIMALS &&
    isNumber(initialSupply) &&
    initialSupply >= 0 &&
    freezeAuthorityId !== null
  );
}
