// Transfer and quote commands of the transfer page: one thin function per command.
import { invoke, type TokenTransferInput } from "../shell/commands";

/**
 * The USDC value of an amount in lamports, or null: for no amount (nothing is asked; the page
 * gives none for an amount that is not above zero), for an answer that is no finite number, and
 * for a failure (written to the console).
 */
export async function getSolToUsdcQuote(amountLamports: number | null): Promise<number | null> {
  if (amountLamports === null) return null;
  try {
    const answer = await invoke("get_sol_to_usdc_quote_cmd", { amountLamports });
    return typeof answer === "number" && Number.isFinite(answer) ? answer : null;
  } catch (e) {
    console.warn("getSolToUsdcQuote backend failed:", e);
    return null;
  }
}

export interface SolTransfer {
  senderWalletId: string;
  recipientPubkey: string;
  amountSol: number;
  note: string;
}

/** Sends SOL; the note goes with it only when there is one. */
export async function transferSolToSol({ senderWalletId, recipientPubkey, amountSol, note }: SolTransfer): Promise<string> {
  const args = note === "" ? { senderWalletId, recipientPubkey, amountSol } : { senderWalletId, recipientPubkey, amountSol, note };
  const { signature } = await invoke("transfer_sol_to_sol", args);
  return signature;
}

export async function transferTokens(input: TokenTransferInput): Promise<string> {
  const { signature } = await invoke("account_transfer_tokens", { input });
  return signature;
}
