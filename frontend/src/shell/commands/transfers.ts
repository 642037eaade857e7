// The transfers and the SOL quote.
import { anything, record, text } from "../decode";
import type { AnswerDecoders } from "./contract";

/** A token transfer as the back end takes it (its own member names). */
export interface TokenTransferInput {
  sender_wallet_id: string;
  from_token_account: string;
  mint: string;
  symbol: string;
  program: string;
  amount_ui: number;
  decimals: number;
  recipient_pubkey: string;
}

export interface TransferAnswer {
  signature: string;
}

export interface TransferCommands {
  get_sol_to_usdc_quote_cmd: { args: { amountLamports: number }; answer: unknown };
  transfer_sol_to_sol: {
    args: { senderWalletId: string; recipientPubkey: string; amountSol: number; note?: string };
    answer: TransferAnswer;
  };
  account_transfer_tokens: { args: { input: TokenTransferInput }; answer: TransferAnswer };
}

const transferAnswer = record<TransferAnswer>({ signature: text });

export const transferAnswers: AnswerDecoders<TransferCommands> = {
  // The quote function reads the number itself: an answer that is no finite number means "no estimate".
  get_sol_to_usdc_quote_cmd: anything,
  transfer_sol_to_sol: transferAnswer,
  account_transfer_tokens: transferAnswer,
};
