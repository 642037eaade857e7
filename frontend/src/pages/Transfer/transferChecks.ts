// The checks of the transfer page, in the order the user meets them. Each answers the translation
// key of the first failure (in the tab's namespace) and the field it stands under, or null.
import { uiAmountOf } from "../../lib/rawAmount";

const BASE58 = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;

/** 32 to 44 characters of the base58 alphabet once trimmed; says nothing of the curve. */
export function isSolanaAddress(text: string): boolean {
  return BASE58.test(text.trim());
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** The amount text as a decimal number: NaN when it is empty or not one (hex and "Infinity" are not). */
export function parseAmount(text: string): number {
  const trimmed = text.trim();
  return DECIMAL.test(trimmed) ? Number(trimmed) : Number.NaN;
}

const isAboveZero = (n: number) => Number.isFinite(n) && n > 0;

export interface Failure {
  field: "sender" | "receiver" | "amount";
  key: string;
}

// ---- SOL tab (namespace str) ----------------------------------------------------------------

/** The receiver field while typing. */
export function solReceiverWhileTyping(text: string, payerPublicKey: string | null): string | null {
  const receiver = text.trim();
  if (receiver === "") return null;
  if (!isSolanaAddress(receiver)) return "errors.invalidFormat";
  if (payerPublicKey !== null && receiver === payerPublicKey) return "errors.receiverSame";
  return null;
}

/** The amount field while typing; a payer balance not known yet refuses nothing. */
export function solAmountWhileTyping(text: string, payerBalance: number | null): string | null {
  if (text.trim() === "") return "errors.amountRequired";
  const amount = parseAmount(text);
  if (!isAboveZero(amount)) return "errors.amountGreaterZero";
  if (payerBalance !== null && amount > payerBalance) return "errors.amountExceeds";
  return null;
}

export interface SolTransferForm {
  payerPublicKey: string | null;
  receiver: string;
  amount: string;
  payerBalance: number | null;
}

export function checkSolTransfer({ payerPublicKey, receiver, amount, payerBalance }: SolTransferForm): Failure | null {
  if (payerPublicKey === null) return { field: "sender", key: "errors.senderNotFound" };
  const to = receiver.trim();
  if (to === "") return { field: "receiver", key: "errors.receiverRequired" };
  if (!isSolanaAddress(to)) return { field: "receiver", key: "errors.receiverInvalid" };
  if (to === payerPublicKey) return { field: "receiver", key: "errors.receiverSame" };
  const sol = parseAmount(amount);
  if (!isAboveZero(sol)) return { field: "amount", key: "errors.amountGreaterZero" };
  if (payerBalance !== null && sol > payerBalance) return { field: "amount", key: "errors.amountExceeds" };
  return null;
}

// ---- token tab (namespace sttc) -------------------------------------------------------------

export function tokenReceiverWhileTyping(text: string): string | null {
  const receiver = text.trim();
  return receiver === "" || isSolanaAddress(receiver) ? null : "errors.receiverInvalid";
}

export interface TokenTransferForm {
  /** Both null unless a sender wallet with keys and one of its accounts are chosen. */
  sender: string | null;
  account: { raw_balance: number; decimals: number } | null;
  receiver: string;
  amount: string;
}

export function checkTokenTransfer({ sender, account, receiver, amount }: TokenTransferForm): Failure | null {
  if (sender === null || account === null) return { field: "sender", key: "errors.senderNotSelected" };
  const to = receiver.trim();
  if (to === "") return { field: "receiver", key: "errors.receiverRequired" };
  if (!isSolanaAddress(to)) return { field: "receiver", key: "errors.receiverInvalid" };
  const ui = parseAmount(amount);
  if (!isAboveZero(ui)) return { field: "amount", key: "errors.amountGreaterZero" };
  if (ui > uiAmountOf(account.raw_balance, account.decimals)) return { field: "amount", key: "errors.amountExceeds" };
  return null;
}
