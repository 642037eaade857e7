// The checks of the transfer page, in the order the user meets them. Each answers the translation
// key of the first failure (in the tab's namespace) with the values it names, and the field it
// stands under, or null. Amounts are read as the page writes numbers (`readAmount`) and compared
// in raw units, so what passes is exactly what is sent.
import { amountFaultMessage, type Message } from "../../lib/amountFaults";
import { formatNumber } from "../../lib/format";
import { checkTypedAmount, readAmount, type AmountFault } from "../../lib/rawAmount";

const BASE58 = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;

/** 32 to 44 characters of the base58 alphabet once trimmed; says nothing of the curve. */
export function isSolanaAddress(text: string): boolean {
  return BASE58.test(text.trim());
}

export interface Failure extends Message {
  field: "sender" | "receiver" | "amount";
}

const amountFailure = (message: Message | null): Failure | null => (message === null ? null : { field: "amount", ...message });

/** The text of a typed amount that cannot be read or sent as typed; null for the faults a tab words itself. */
const readingMessage = (fault: AmountFault, symbol: string, decimals: number) => amountFaultMessage(fault, symbol, decimals, "errors.");

// ---- SOL tab (namespace str) ----------------------------------------------------------------

export const SOL_DECIMALS = 9;
/** The provider fee the back end takes out of every SOL transfer's amount (0.00015 SOL). */
export const PROVIDER_FEE_LAMPORTS = 150_000n;
/**
 * The network's fee for a SOL transfer, paid by the payer on top of the amount: one signature at
 * the chain's 5,000 lamports, the transfer asking for no priority fee.
 */
export const NETWORK_FEE_LAMPORTS = 5_000n;
export const LAMPORTS_PER_SOL = 1e9;

/** A balance in SOL, as the balance command answers it, in lamports. */
const lamportsOf = (sol: number) => BigInt(Math.round(sol * LAMPORTS_PER_SOL));

/** Lamports in SOL as the page writes numbers, without trailing zeros ("0.00015"). */
export const lamportsInSol = (lamports: bigint) => formatNumber(Number(lamports) / LAMPORTS_PER_SOL, { maxFractionDigits: SOL_DECIMALS });

/** The receiver field while typing. */
export function solReceiverWhileTyping(text: string, payerPublicKey: string | null): string | null {
  const receiver = text.trim();
  if (receiver === "") return null;
  if (!isSolanaAddress(receiver)) return "errors.invalidFormat";
  if (payerPublicKey !== null && receiver === payerPublicKey) return "errors.receiverSame";
  return null;
}

/** What a typed SOL amount does: the lamports sent, the recipient's share and the provider fee. */
export interface SolPreview {
  lamports: bigint;
  received: bigint;
  providerFee: bigint;
  networkFee: bigint;
}

/** The amount's first fault, or its lamports; an empty text is `empty`. A balance not known yet refuses nothing. */
function solAmount(text: string, payerBalance: number | null): { message: Message | "empty" } | { lamports: bigint } {
  const typed = checkTypedAmount(text, SOL_DECIMALS, { sent: "amount" });
  if (!typed.ok) {
    if (typed.fault === "empty") return { message: "empty" };
    return { message: readingMessage(typed.fault, "SOL", SOL_DECIMALS) ?? { key: "errors.amountGreaterZero" } };
  }
  const lamports = typed.raw;
  if (lamports <= PROVIDER_FEE_LAMPORTS) return { message: { key: "errors.amountBelowFee", values: { fee: lamportsInSol(PROVIDER_FEE_LAMPORTS) } } };
  if (payerBalance !== null) {
    const balance = lamportsOf(payerBalance);
    if (lamports > balance) return { message: { key: "errors.amountExceeds" } };
    if (lamports + NETWORK_FEE_LAMPORTS > balance) {
      return { message: { key: "errors.amountAndFeeExceed", values: { fee: lamportsInSol(NETWORK_FEE_LAMPORTS) } } };
    }
  }
  return { lamports };
}

/** The amount field while typing. */
export function solAmountWhileTyping(text: string, payerBalance: number | null): Message | null {
  const amount = solAmount(text, payerBalance);
  if (!("message" in amount)) return null;
  return amount.message === "empty" ? { key: "errors.amountRequired" } : amount.message;
}

/** What the typed amount would do whatever the balance, or null while it would be refused. */
export function solPreview(text: string): SolPreview | null {
  const amount = solAmount(text, null);
  if (!("lamports" in amount)) return null;
  return {
    lamports: amount.lamports,
    received: amount.lamports - PROVIDER_FEE_LAMPORTS,
    providerFee: PROVIDER_FEE_LAMPORTS,
    networkFee: NETWORK_FEE_LAMPORTS,
  };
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
  const sol = solAmount(amount, payerBalance);
  if (!("message" in sol)) return null;
  return amountFailure(sol.message === "empty" ? { key: "errors.amountGreaterZero" } : sol.message);
}

// ---- token tab (namespace sttc) -------------------------------------------------------------

export interface TokenAccountAmount {
  raw_balance: number;
  decimals: number;
  /** What the refusal of too many decimals calls the token. */
  name: string;
}

/**
 * The amount field while typing: what cannot be read, or not sent as typed from the chosen
 * account, and an amount above its balance while that balance is known (`balanceKnown`).
 */
export function tokenAmountWhileTyping(text: string, account: TokenAccountAmount | null, balanceKnown = true): Message | null {
  if (account === null) return readAmount(text).kind === "invalid" ? readingMessage("invalid", "", 0) : null;
  const typed = checkTypedAmount(text, account.decimals, { sent: "amount" });
  if (!typed.ok) return readingMessage(typed.fault, account.name, account.decimals);
  return balanceKnown && typed.raw > BigInt(account.raw_balance) ? { key: "errors.amountExceeds" } : null;
}

export function tokenReceiverWhileTyping(text: string): string | null {
  const receiver = text.trim();
  return receiver === "" || isSolanaAddress(receiver) ? null : "errors.receiverInvalid";
}

export interface TokenTransferForm {
  /** Both null unless a sender wallet with keys and one of its accounts are chosen. */
  sender: string | null;
  account: TokenAccountAmount | null;
  receiver: string;
  amount: string;
}

export function checkTokenTransfer({ sender, account, receiver, amount }: TokenTransferForm): Failure | null {
  if (sender === null || account === null) return { field: "sender", key: "errors.senderNotSelected" };
  const to = receiver.trim();
  if (to === "") return { field: "receiver", key: "errors.receiverRequired" };
  if (!isSolanaAddress(to)) return { field: "receiver", key: "errors.receiverInvalid" };
  const typed = checkTypedAmount(amount, account.decimals, { sent: "amount" });
  if (!typed.ok) {
    return amountFailure(readingMessage(typed.fault, account.name, account.decimals) ?? { key: "errors.amountGreaterZero" });
  }
  if (typed.raw > BigInt(account.raw_balance)) return { field: "amount", key: "errors.amountExceeds" };
  return null;
}
