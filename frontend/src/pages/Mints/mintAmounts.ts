// What the mint dialogs compute from their fields: the amount's scale and raw units, the decimals,
// the wallet choices, and whether the create button may be pressed.
import { amountFaultMessage, type Message } from "../../lib/amountFaults";
import { checkTypedAmount, readAmount, wholeNumberIn, type AmountCheck } from "../../lib/rawAmount";
import type { WalletWithBox } from "../../shell/commands";

/** How many places each scale moves the typed amount's point: thousands are 3. */
export const MINT_SCALES = { unit: 0, k: 3, m: 6, b: 9 } as const;
export type MintScale = keyof typeof MINT_SCALES;
export const SCALE_KEYS = Object.keys(MINT_SCALES) as MintScale[];

/** A cleared scale choice (or anything unknown) counts as single tokens. */
export function scaleOf(value: string | null | undefined): MintScale {
  return SCALE_KEYS.find((key) => key === value) ?? "unit";
}

/**
 * The raw units of a dialog's typed amount in its scale, exactly, as the mint commands take them;
 * or why it has none. `zero` lets an amount of nothing pass (an initial supply).
 */
export function mintAmount(text: string, scale: MintScale, decimals: number, zero = false): AmountCheck {
  return checkTypedAmount(text, decimals, { sent: "raw", places: MINT_SCALES[scale], zero });
}

/**
 * The words for an amount a dialog refuses while typing (keys of its namespace under `prefix`), or
 * null: what cannot be read, or not minted as typed. An empty or zero amount only keeps the
 * button disabled.
 */
export function mintAmountMessage(check: AmountCheck, symbol: string, decimals: number, prefix: string): Message | null {
  if (check.ok) return null;
  return amountFaultMessage(check.fault === "negative" ? "invalid" : check.fault, symbol, decimals, prefix);
}

/** An amount checked only for whether it reads as a number of at least 0, decimals aside. */
export function readingOnly(text: string): AmountCheck {
  const typed = readAmount(text);
  if (typed.kind === "invalid") return { ok: false, fault: "invalid" };
  if (typed.kind === "number" && typed.negative && typed.value !== 0) return { ok: false, fault: "negative" };
  return { ok: false, fault: "empty" };
}

/** The decimals a listed mint may have (the mint list file allows the same). */
export const MAX_LIST_DECIMALS = 18;

/** The decimals of a listed mint as the field shows them: a whole number from 0 to 18, else null. */
export function listDecimalsOf(text: string): number | null {
  return wholeNumberIn(text, 0, MAX_LIST_DECIMALS);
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
  /** The decimals as the field shows them. */
  decimals: string;
  /** The initial supply's raw units, null while it has none. */
  supplyRaw: bigint | null;
  freezeAuthorityId: string | null;
  busy: boolean;
}

export const MAX_CREATE_DECIMALS = 9;

/** The decimals of a new mint as the field shows them: a whole number from 0 to 9, else null. */
export function createDecimalsOf(text: string): number | null {
  return wholeNumberIn(text, 0, MAX_CREATE_DECIMALS);
}

export function canCreateMint({ signerId, symbol, decimals, supplyRaw, freezeAuthorityId, busy }: CreateMintFields): boolean {
  return (
    !busy &&
    signerId !== null &&
    symbol.trim() !== "" &&
    createDecimalsOf(decimals) !== null &&
    supplyRaw !== null &&
    freezeAuthorityId !== null
  );
}
