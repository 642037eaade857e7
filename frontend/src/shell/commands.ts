// The typed command map: every command and plugin operation the page calls, with the shape of
// its arguments and the decoder that narrows its answer.
import { rawEmit, rawInvoke, rawListen } from "./bridge";
import {
  anything,
  bool,
  DecodeError,
  integer,
  isRecord,
  list,
  nothing,
  number,
  numberOrNull,
  orNull,
  record,
  text,
  textOrEmpty,
  textOrNull,
  type Decoder,
} from "./decode";

export type Cluster = "mainnet" | "testnet" | "devnet";

export interface RpcStatus {
  url: string;
  cluster: string;
  ok: boolean;
  latency_ms: number | null;
  last_error: string | null;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string | null;
  date: string | null;
  body: string | null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: false;
  directory?: false;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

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

/** A wallet's stored keys. Holds a secret: never keep it beyond the element showing it. */
export interface WalletVault {
  wallet_id: string;
  derivation_path: string;
  public_key: string;
  secret_key: string;
}

/** The request of a recovery; the page sends the three texts exactly as typed. */
export interface SeedImportRequest {
  title: string;
  description: string;
  seedPhrase: string;
}

export interface SeedImportResult {
  box_id: string;
  wallet_count: number;
}

/** A token account of a wallet, as the local table holds it. */
export interface TokenAccount {
  owner: string;
  address: string;
  mint: string;
  /** The mint list's symbol, else the mint address. */
  token_symbol: string;
  /** Smallest units; scale with `decimals`. */
  raw_balance: number;
  decimals: number;
  is_frozen: boolean;
  /** "classic" or "2022", as stored. */
  program: string;
}

export type AccountFilter = "all" | "mint" | "ata";

/** How many token accounts a wallet lists under each filter. */
export interface AccountCounts {
  all: number;
  mint: number;
  ata: number;
}

export interface CreatedTokenAccount {
  ata: string;
}

/** A mint of the mint list with its raw on-chain supply (null when it could not be read). */
export interface MintWithSupply {
  id: string;
  symbol: string;
  address: string;
  decimals: number;
  supply: number | null;
}

export interface MintValues {
  symbol: string;
  address: string;
  decimals: number;
}

export type TokenProgramChoice = "classic" | "2022";
export type AuthorityType = "mint" | "freeze";

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface CreateMintOnchainInput {
  base58_secret: string;
  decimals: number;
  initial_supply: number;
  program: TokenProgramChoice;
  freeze_authority: string;
  recipient_owner?: string;
}

export interface CreateMintOnchainResult {
  sig_create: string;
  sig_mint_to: string | null;
  mint: string;
  recipient_ata: string | null;
  program: string;
}

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface MintToExistingInput {
  base58_secret: string;
  mint: string;
  amount: number;
  program: TokenProgramChoice;
  recipient_owner?: string;
}

export interface MintToExistingResult {
  sig_mint_to: string;
  recipient_ata: string;
}

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface SetMintAuthorityInput {
  base58_secret: string;
  mint: string;
  authority_type: AuthorityType;
  new_authority: string | null;
  program: TokenProgramChoice;
}

export interface MintsImportPayload {
  version: number;
  cluster: string;
  mints: MintValues[];
}

export interface MintsImportResult {
  inserted: number;
  skipped: number;
  errors: string[];
}

/** One row of the transaction log. Amounts are raw: lamports, or token units by `token_decimals`. */
export interface TransactionRecord {
  tx_id: string;
  watched_address: string;
  mint: string | null;
  symbol: string | null;
  network: string | null;
  direction: string | null;
  status: string | null;
  amount: number | null;
  network_fee: number | null;
  provider_fee: number | null;
  native_fee_symbol: string | null;
  token_decimals: number | null;
  from_address: string | null;
  to_address: string | null;
  timestamp: number | null;
  created_at: number | null;
  slot: number | null;
  confirmations: number | null;
  block_height: number | null;
  internal: boolean;
  raw_data: string | null;
  note: string | null;
  cluster: string | null;
}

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

type NoArgs = Record<string, never>;
type TitleDescription = { title: string; description: string };

export interface Commands {
  unseal_database_with_encryption_key: { args: { encryptionKey: string }; answer: null };
  db_init_with_encryption_key_cmd: {
    args: { encryptionKey: string; cluster: Cluster };
    answer: null;
  };
  logout: { args: NoArgs; answer: null };
  rpc_status_cmd: { args: NoArgs; answer: RpcStatus };
  wallet_sync_all_sol_balances: { args: NoArgs; answer: null };
  sync_all_accounts: { args: NoArgs; answer: null };
  save_topology_config: { args: { topology: unknown }; answer: null };
  load_topology_config: { args: NoArgs; answer: unknown };
  list_transactions: { args: { limit: number; offset: number }; answer: TransactionRecord[] };

  wallet_box_list: { args: NoArgs; answer: Box[] };
  wallet_box_create: { args: TitleDescription; answer: null };
  wallet_box_save: { args: { id: string } & TitleDescription; answer: null };
  wallet_box_delete: { args: { id: string }; answer: null };
  wallet_box_seed_phrase: { args: { id: string; password: string }; answer: BoxSeedPhrase };
  import_box_from_seed_cmd: { args: { payload: SeedImportRequest }; answer: SeedImportResult };
  wallet_list_for_box: { args: { boxId: string }; answer: Wallet[] };
  wallet_create: { args: { boxId: string; keyScheme: KeyScheme } & TitleDescription; answer: null };
  wallet_import_with_secret: { args: { boxId: string; base58Secret: string } & TitleDescription; answer: null };
  wallet_create_watch_only: { args: { boxId: string; publicKey: string } & TitleDescription; answer: null };
  wallet_save: { args: { id: string } & TitleDescription; answer: null };
  wallet_delete: { args: { id: string }; answer: null };
  wallet_get_vault: { args: { id: string }; answer: WalletVault };
  wallet_list_with_box: { args: NoArgs; answer: WalletWithBox[] };
  wallet_list_with_box_and_secret: { args: NoArgs; answer: WalletWithBox[] };
  get_sol_balance_cmd: { args: { pubkey: string }; answer: number };
  /** With `offset` and `limit`, only that window of the list. */
  get_accounts: { args: { walletId: string; filter: AccountFilter; offset?: number; limit?: number }; answer: TokenAccount[] };
  /** The accounts of every wallet that has any, by wallet id. */
  get_accounts_of_every_wallet: { args: NoArgs; answer: Record<string, TokenAccount[]> };
  get_account_counts: { args: { walletId: string }; answer: AccountCounts };
  create_account: { args: { input: { walletId: string; mint: string } }; answer: CreatedTokenAccount };
  freeze_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  thaw_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  mints_load_with_supply: { args: NoArgs; answer: MintWithSupply[] };
  get_sol_to_usdc_quote_cmd: { args: { amountLamports: number }; answer: unknown };
  transfer_sol_to_sol: {
    args: { senderWalletId: string; recipientPubkey: string; amountSol: number; note?: string };
    answer: TransferAnswer;
  };
  account_transfer_tokens: { args: { input: TokenTransferInput }; answer: TransferAnswer };

  mint_create: { args: MintValues; answer: null };
  mint_update: { args: { id: string } & MintValues; answer: null };
  mint_delete: { args: { id: string }; answer: null };
  mint_export_json: { args: NoArgs; answer: string };
  mint_import_json: { args: { payload: MintsImportPayload }; answer: MintsImportResult };
  mint_create_onchain: { args: { input: CreateMintOnchainInput }; answer: CreateMintOnchainResult };
  mint_mint_to_existing: { args: { input: MintToExistingInput }; answer: MintToExistingResult };
  mint_set_mint_authority: { args: { input: SetMintAuthorityInput }; answer: null };

  "plugin:app|version": { args: NoArgs; answer: string };
  "plugin:store|load": { args: { path: string }; answer: number };
  "plugin:store|get": { args: { rid: number; key: string }; answer: unknown };
  "plugin:store|set": { args: { rid: number; key: string; value: unknown }; answer: null };
  "plugin:store|save": { args: { rid: number }; answer: null };
  "plugin:store|delete": { args: { rid: number; key: string }; answer: boolean };
  "plugin:dialog|open": { args: OpenDialogOptions; answer: string | null };
  "plugin:dialog|save": { args: SaveDialogOptions; answer: string | null };
  "plugin:fs|read_text_file": { args: { path: string }; answer: string };
  "plugin:fs|write_text_file": { args: { path: string; contents: string }; answer: null };
  "plugin:window|minimize": { args: NoArgs; answer: null };
  "plugin:window|toggle_maximize": { args: NoArgs; answer: null };
  "plugin:window|close": { args: NoArgs; answer: null };
  "plugin:window|start_dragging": { args: NoArgs; answer: null };
  "plugin:webview|set_webview_zoom": { args: { value: number }; answer: null };
  "plugin:updater|check": { args: NoArgs; answer: UpdateInfo | null };
  "plugin:updater|download_and_install": { args: NoArgs; answer: null };
  "plugin:process|restart": { args: NoArgs; answer: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];

const rpcStatus = record<RpcStatus>({
  url: (v) => textOrNull(v) ?? "",
  cluster: (v) => textOrNull(v) ?? "unknown",
  ok: bool,
  latency_ms: numberOrNull,
  last_error: textOrNull,
});

const updateInfo = record<UpdateInfo>({
  version: text,
  currentVersion: textOrNull,
  date: textOrNull,
  body: textOrNull,
});

const box = record<Box>({ id: text, title: text, description: textOrEmpty });

const wallet = record<Wallet>({
  id: text,
  box_id: text,
  public_key: text,
  key_scheme: text,
  title: text,
  description: textOrEmpty,
});

const tokenAccount = record<TokenAccount>({
  owner: text,
  address: text,
  mint: text,
  token_symbol: textOrEmpty,
  raw_balance: integer,
  decimals: integer,
  is_frozen: bool,
  program: textOrEmpty,
});

const mintWithSupply = record<MintWithSupply>({
  id: text,
  symbol: textOrEmpty,
  address: textOrEmpty,
  decimals: integer,
  supply: numberOrNull,
});

const transferAnswer = record<TransferAnswer>({ signature: text });

const walletWithBox = record<WalletWithBox>({
  id: text,
  box_id: text,
  box_title: textOrEmpty,
  title: text,
  public_key: text,
  key_scheme: text,
});

// An open dialog answers one path, or a list of them when it allowed several: the first counts.
const pickedPath: Decoder<string | null> = (v) => (Array.isArray(v) ? (v.length === 0 ? null : text(v[0])) : textOrNull(v));

const transactionRecord = record<TransactionRecord>({
  tx_id: text,
  watched_address: text,
  mint: textOrNull,
  symbol: textOrNull,
  network: textOrNull,
  direction: textOrNull,
  status: textOrNull,
  amount: numberOrNull,
  network_fee: numberOrNull,
  provider_fee: numberOrNull,
  native_fee_symbol: textOrNull,
  token_decimals: numberOrNull,
  from_address: textOrNull,
  to_address: textOrNull,
  timestamp: numberOrNull,
  created_at: numberOrNull,
  slot: numberOrNull,
  confirmations: numberOrNull,
  block_height: numberOrNull,
  internal: bool,
  raw_data: textOrNull,
  note: textOrNull,
  cluster: textOrNull,
});

// Answers the page only passes on or ignores (a created row) are not decoded: "nothing" keeps a
// shape change on the back end from failing a command that has already done its work.
const answers: { [K in CommandName]: Decoder<CommandAnswer<K>> } = {
  unseal_database_with_encryption_key: nothing,
  db_init_with_encryption_key_cmd: nothing,
  logout: nothing,
  rpc_status_cmd: rpcStatus,
  wallet_sync_all_sol_balances: nothing,
  sync_all_accounts: nothing,
  save_topology_config: nothing,
  load_topology_config: anything,
  list_transactions: list(transactionRecord),
  wallet_box_list: list(box),
  wallet_box_create: nothing,
  wallet_box_save: nothing,
  wallet_box_delete: nothing,
  wallet_box_seed_phrase: record<BoxSeedPhrase>({ id: text, box_id: text, seed_phrase: text }),
  import_box_from_seed_cmd: record<SeedImportResult>({ box_id: text, wallet_count: integer }),
  wallet_list_for_box: list(wallet),
  wallet_create: nothing,
  wallet_import_with_secret: nothing,
  wallet_create_watch_only: nothing,
  wallet_save: nothing,
  wallet_delete: nothing,
  wallet_get_vault: record<WalletVault>({ wallet_id: text, derivation_path: text, public_key: text, secret_key: text }),
  wallet_list_with_box: list(walletWithBox),
  wallet_list_with_box_and_secret: list(walletWithBox),
  get_sol_balance_cmd: number,
  get_accounts: list(tokenAccount),
  get_accounts_of_every_wallet: (v) => {
    if (!isRecord(v)) throw new DecodeError("expected an object");
    const accounts = list(tokenAccount);
    const byWallet: Record<string, TokenAccount[]> = {};
    for (const [walletId, rows] of Object.entries(v)) {
      try {
        byWallet[walletId] = accounts(rows);
      } catch (e) {
        throw new DecodeError(`${walletId}: ${e instanceof Error ? e.message : String(e)}`);
      }
    }
    return byWallet;
  },
  get_account_counts: record<AccountCounts>({ all: integer, mint: integer, ata: integer }),
  create_account: record<CreatedTokenAccount>({ ata: text }),
  freeze_account: nothing,
  thaw_account: nothing,
  mints_load_with_supply: list(mintWithSupply),
  // The quote function reads the number itself: an answer that is no finite number means "no estimate".
  get_sol_to_usdc_quote_cmd: anything,
  transfer_sol_to_sol: transferAnswer,
  account_transfer_tokens: transferAnswer,
  mint_create: nothing,
  mint_update: nothing,
  mint_delete: nothing,
  mint_export_json: text,
  mint_import_json: record<MintsImportResult>({
    inserted: integer,
    skipped: integer,
    errors: (v) => (v === null || v === undefined ? [] : list(text)(v)),
  }),
  mint_create_onchain: record<CreateMintOnchainResult>({
    sig_create: text,
    sig_mint_to: textOrNull,
    mint: text,
    recipient_ata: textOrNull,
    program: textOrEmpty,
  }),
  mint_mint_to_existing: record<MintToExistingResult>({ sig_mint_to: text, recipient_ata: text }),
  mint_set_mint_authority: nothing,
  "plugin:app|version": text,
  "plugin:store|load": (v) => {
    if (typeof v !== "number" || !Number.isInteger(v)) throw new DecodeError("expected a resource id");
    return v;
  },
  "plugin:store|get": anything,
  "plugin:store|set": nothing,
  "plugin:store|save": nothing,
  "plugin:store|delete": bool,
  "plugin:dialog|open": pickedPath,
  "plugin:dialog|save": textOrNull,
  "plugin:fs|read_text_file": text,
  "plugin:fs|write_text_file": nothing,
  "plugin:window|minimize": nothing,
  "plugin:window|toggle_maximize": nothing,
  "plugin:window|close": nothing,
  "plugin:window|start_dragging": nothing,
  "plugin:webview|set_webview_zoom": nothing,
  "plugin:updater|check": orNull(updateInfo),
  "plugin:updater|download_and_install": nothing,
  "plugin:process|restart": nothing,
};

type ArgList<K extends CommandName> = NoArgs extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Invokes one command. Rejects with the back end's error text (a string) or, when the answer
 * has an unexpected shape, with an Error naming the command but never echoing the answer,
 * which may hold key material.
 */
export async function invoke<K extends CommandName>(
  cmd: K,
  ...args: ArgList<K>
): Promise<CommandAnswer<K>> {
  const answer = await rawInvoke(cmd, args[0] ?? {});
  try {
    return answers[cmd](answer);
  } catch (e) {
    const why = e instanceof DecodeError ? `: ${e.message}` : "";
    throw new Error(`Unexpected answer of ${cmd}${why}`, { cause: e });
  }
}

// ---- events ---------------------------------------------------------------------------------

export interface RefreshPayload {
  scope: string;
}

/** A stage text ("starting", "done", "error") or, for some commands, an object. */
export type ProgressPayload = string | Record<string, unknown>;

/** The seed scan's counter, sent before each account index is scanned. */
export interface SeedImportProgress {
  current_acct: number;
  max_accounts: number;
  found_wallets: number;
}

export interface UpdaterProgress {
  downloaded: number;
  contentLength: number | null;
}

export interface Events {
  "pelmor:refresh": RefreshPayload;
  "updater://progress": UpdaterProgress;
  "sol-transfer-progress": ProgressPayload;
  "account-transfer-progress": ProgressPayload;
  "account-freeze-progress": ProgressPayload;
  "account-create-progress": ProgressPayload;
  "mint-create-progress": ProgressPayload;
  "mint-more-progress": ProgressPayload;
  "seed-import-progress": SeedImportProgress;
}

export type EventName = keyof Events;

const progress: Decoder<ProgressPayload> = (v) => {
  if (typeof v === "string" || isRecord(v)) return v;
  throw new DecodeError("expected a stage");
};

const payloads: { [E in EventName]: Decoder<Events[E]> } = {
  "pelmor:refresh": record<RefreshPayload>({ scope: text }),
  "updater://progress": record<UpdaterProgress>({
    downloaded: (v) => numberOrNull(v) ?? 0,
    contentLength: numberOrNull,
  }),
  "sol-transfer-progress": progress,
  "account-transfer-progress": progress,
  "account-freeze-progress": progress,
  "account-create-progress": progress,
  "mint-create-progress": progress,
  "mint-more-progress": progress,
  "seed-import-progress": record<SeedImportProgress>({
    current_acct: integer,
    max_accounts: integer,
    found_wallets: integer,
  }),
};

/**
 * Subscribes to one event; answers the function that ends the subscription. A payload of the
 * wrong shape (or none) is dropped rather than handed on half-read.
 */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<() => void> {
  return rawListen(event, (raw) => {
    let payload: Events[E];
    try {
      payload = payloads[event](raw);
    } catch {
      return;
    }
    handler(payload);
  });
}

export function emit<E extends EventName>(event: E, payload: Events[E]): Promise<void> {
  return rawEmit(event, payload);
}
