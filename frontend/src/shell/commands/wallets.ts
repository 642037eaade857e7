// Wallet commands, the SOL balances included.
import { list, nothing, number, record, text, textOrEmpty, type Decoder } from "../decode";
import type { AnswerDecoders, NoArgs, TitleDescription } from "./contract";

export type KeyScheme = "solana_ed25519" | "evm_secp256k1";

/** A wallet of one box. `key_scheme` is one of `KeyScheme` as stored; pages treat any other as EVM. */
export interface Wallet {
  id: string;
  box_id: string;
  public_key: string;
  key_scheme: string;
  title: string;
  description: string;
}

export interface WalletWithBox {
  id: string;
  box_id: string;
  box_title: string;
  title: string;
  public_key: string;
  key_scheme: string;
}

/** What a command that put a key into a box says of it: the wallets of other boxes holding it too. */
export interface KeyAdded {
  in_other_boxes: WalletWithBox[];
}

/** A wallet's stored keys. Holds a secret: never keep it beyond the element showing it. */
export interface WalletVault {
  wallet_id: string;
  derivation_path: string;
  public_key: string;
  secret_key: string;
}

export interface WalletCommands {
  wallet_list_for_box: { args: { boxId: string }; answer: Wallet[] };
  wallet_create: { args: { boxId: string; keyScheme: KeyScheme } & TitleDescription; answer: null };
  wallet_import_with_secret: { args: { boxId: string; base58Secret: string } & TitleDescription; answer: KeyAdded };
  wallet_create_watch_only: { args: { boxId: string; publicKey: string } & TitleDescription; answer: KeyAdded };
  wallet_save: { args: { id: string } & TitleDescription; answer: null };
  wallet_delete: { args: { id: string }; answer: null };
  wallet_get_vault: { args: { id: string }; answer: WalletVault };
  wallet_list_with_box: { args: NoArgs; answer: WalletWithBox[] };
  wallet_list_with_box_and_secret: { args: NoArgs; answer: WalletWithBox[] };
  wallet_sync_all_sol_balances: { args: NoArgs; answer: null };
  get_sol_balance_cmd: { args: { pubkey: string }; answer: number };
}

const wallet = record<Wallet>({
  id: text,
  box_id: text,
  public_key: text,
  key_scheme: text,
  title: text,
  description: textOrEmpty,
});

const walletWithBox = record<WalletWithBox>({
  id: text,
  box_id: text,
  box_title: textOrEmpty,
  title: text,
  public_key: text,
  key_scheme: text,
});

/** The wallets of other boxes that hold the keys just added; none when the back end did not say. */
export const walletsInOtherBoxes: Decoder<WalletWithBox[]> = (value) =>
  value === undefined || value === null ? [] : list(walletWithBox)(value);

const keyAdded = record<KeyAdded>({ in_other_boxes: walletsInOtherBoxes });

export const walletAnswers: AnswerDecoders<WalletCommands> = {
  wallet_list_for_box: list(wallet),
  wallet_create: nothing,
  wallet_import_with_secret: keyAdded,
  wallet_create_watch_only: keyAdded,
  wallet_save: nothing,
  wallet_delete: nothing,
  wallet_get_vault: record<WalletVault>({ wallet_id: text, derivation_path: text, public_key: text, secret_key: text }),
  wallet_list_with_box: list(walletWithBox),
  wallet_list_with_box_and_secret: list(walletWithBox),
  wallet_sync_all_sol_balances: nothing,
  get_sol_balance_cmd: number,
};
