// Box commands, the recovery of a box from its seed phrase included.
import { integer, list, nothing, record, text, textOrEmpty } from "../decode";
import type { AnswerDecoders, NoArgs, TitleDescription } from "./contract";
import { walletsInOtherBoxes, type WalletWithBox } from "./wallets";

/** A box as the back end lists it; the title is unique among all boxes. */
export interface Box {
  id: string;
  title: string;
  description: string;
}

/** The seed-phrase row of a box. Holds a secret: never keep it beyond the element showing it. */
export interface BoxSeedPhrase {
  id: string;
  box_id: string;
  seed_phrase: string;
}

/** The request of a recovery; the page sends the three texts exactly as typed. */
export interface SeedImportRequest {
  title: string;
  description: string;
  seedPhrase: string;
  /** Not sent: the back end reads them and does not use them. */
  passphrase?: string | null;
  addr_index?: number | null;
  /** Not sent: the scan's own bounds (60 accounts, and 5 empty ones in a row) hold. */
  max_accounts?: number | null;
  gap_limit?: number | null;
}

export interface SeedImportResult {
  box_id: string;
  wallet_count: number;
  /** The wallets of other boxes that hold a recovered key too. */
  in_other_boxes: WalletWithBox[];
}

export interface BoxCommands {
  wallet_box_list: { args: NoArgs; answer: Box[] };
  wallet_box_create: { args: TitleDescription; answer: null };
  wallet_box_save: { args: { id: string } & TitleDescription; answer: null };
  wallet_box_delete: { args: { id: string }; answer: null };
  wallet_box_seed_phrase: { args: { id: string; password: string }; answer: BoxSeedPhrase };
  import_box_from_seed_cmd: { args: { payload: SeedImportRequest }; answer: SeedImportResult };
}

export const boxAnswers: AnswerDecoders<BoxCommands> = {
  wallet_box_list: list(record<Box>({ id: text, title: text, description: textOrEmpty })),
  wallet_box_create: nothing,
  wallet_box_save: nothing,
  wallet_box_delete: nothing,
  wallet_box_seed_phrase: record<BoxSeedPhrase>({ id: text, box_id: text, seed_phrase: text }),
  import_box_from_seed_cmd: record<SeedImportResult>({ box_id: text, wallet_count: integer, in_other_boxes: walletsInOtherBoxes }),
};
