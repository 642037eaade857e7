// What the mint dialogs compute from their fields: the amount's scale, the decimals, the wallet
// choices, and whether the create button may be pressed. The raw amount is `rawAmount`'s.
import { numberOf, type NumberField } from "../../lib/rawAmount";
import type { WalletWithBox } from "../../shell/commands";

export const MINT_SCALES = { unit: 1, k: 1_000, m: 1_000_000, b: 1_000_000_000 } as const;
export type MintScale = keyof typeof MINT_SCALES;
export const SCALE_KEYS = Object.keys(MINT_SCALES) as MintScale[];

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
