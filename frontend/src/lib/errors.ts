export interface ErrorTextOptions {
  /** Said instead when the reason carries no text of its own (no text, an empty one, no message). */
  fallback?: string;
  /** An Error is written with its name first ("Error: …"), as the analytics page shows its own. */
  named?: boolean;
}

// The text a reason carries itself: a plain text, or the message of an Error or an error-like object.
function toldText(reason: unknown): string | null {
  if (typeof reason === "string") return reason;
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return null;
}

/**
 * The one text for a rejection reason. The back end and the shell reject with plain texts; the
 * page's own code rejects with Errors; anything else (never sent today) is shown as JSON.
 */
export function errorText(reason: unknown, { fallback, named = false }: ErrorTextOptions = {}): string {
  if (named && reason instanceof Error) return String(reason);
  const told = toldText(reason);
  if (told !== null && (told !== "" || fallback === undefined)) return told;
  if (fallback !== undefined) return fallback;
  try {
    const json = JSON.stringify(reason);
    if (json !== undefined) return json;
  } catch {
    // cyclic or otherwise unserialisable: fall through to the plain form
  }
  return String(reason);
}

// A chain failure's text ends with the program logs the node sent ("; 5 log messages:" and one
// line each); the reason comes before them.
const PROGRAM_LOGS = /; \d+ log messages:\n[\s\S]*$/;

/** The failure's text without the program logs of a chain failure: what a notice shows. */
export function errorSummary(reason: unknown): string {
  return errorText(reason).replace(PROGRAM_LOGS, "");
}

/** Whether the failure carries more than its summary (the program logs), for the error log. */
export function hasDetailsBeyondSummary(reason: unknown): boolean {
  return PROGRAM_LOGS.test(errorText(reason));
}

// The back end words a failure as its own prefixes, each naming the step that failed, then the
// reason: "Internal error: get_token_accounts_by_owner: error sending request: …". A peer's words
// (a node's error message, a transaction's error) only ever come after a text of the back end's
// that is not among these ("RPC response error -32002: …"), so a failure is told by what follows
// them, never by a phrase found anywhere in the text, which a node could have put there.

/**
 * The beginnings of the back end's failure texts that the page reads, by name. The contract test
 * holds them against the back end's own (`pelmor-invoke --error-prefixes`), so a text changed on
 * one side alone fails it. A place stands for what fills it: "{key}" a public key, "{count}" a
 * number.
 */
export const BACK_END_PREFIXES = {
  // The steps that wrap a failed read of the node in their own words.
  internal: "Internal error: ",
  blockhash: "blockhash: ",
  rent: "rent: ",
  mintInfo: "mint info: ",
  tokenAccounts: "get_token_accounts_by_owner: ",
  tokenSupply: "get_token_supply: ",
  loadMints: "load mints failed: ",
  scanBalance: "rpc get_balance failed: ",
  walletBalance: "RPC error: ",
  orderMismatch: "order transaction does not match the order: ",
  lookupTables: "its address lookup tables could not be read: ",
  tokenAccountRent: "the rent of a token account could not be read: ",
  unreadableAccount: "the account {key} could not be read: ",
  // A synchronization's answer: how many wallets failed, then the first one's failure.
  unsynchronizedWallets: "{count} of {count} wallets could not be synchronized: ",
  // A request the node did not answer.
  requestFailed: "error sending request: ",
  bodyTooLarge: "response body larger than ",
  notAsked: "not asked: the node did not answer an earlier request in time",
  httpStatus: "HTTP status ",
  // A send whose outcome is unknown: the SOL transfer's step, or every other sending command's.
  solSend: "send_and_confirm_transaction: ",
  send: "send: ",
  outcomeUnknown: "outcome unknown for signature ",
  // A mint list's row that the list holds already.
  listedSymbol: "mint symbol already exists: ",
  listedAddress: "mint address already exists: ",
} as const;

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const BASE58_KEY = "[1-9A-HJ-NP-Za-km-z]{32,44}";
const PLACES: Record<string, string> = { key: BASE58_KEY, count: "\\d+" };
// A prefix as a pattern: its text as it stands, each place as what may fill it.
const prefix = (name: keyof typeof BACK_END_PREFIXES) =>
  escaped(BACK_END_PREFIXES[name]).replace(/\\\{(\w+)\\\}/g, (whole: string, place: string) => PLACES[place] ?? whole);

// The steps that wrap a failed RPC request of the node in their own words.
const READING_STEPS = [
  "internal",
  "blockhash",
  "rent",
  "mintInfo",
  "tokenAccounts",
  "tokenSupply",
  "loadMints",
  "scanBalance",
  "walletBalance",
  "orderMismatch",
  "lookupTables",
  "tokenAccountRent",
  "unreadableAccount",
  "unsynchronizedWallets",
] as const;
const READING_PREFIX_CHAIN = `(?:${READING_STEPS.map((step) => prefix(step)).join("|")})*`;

// How the back end words an RPC request that got no answer from the node: the transport's failure
// (refused, dropped, timed out; but not an answer too large to read), a request not sent after an
// earlier one timed out, or a gateway answering in the node's stead.
const NODE_UNREACHABLE = new RegExp(
  `^${READING_PREFIX_CHAIN}(?:${prefix("requestFailed")}(?!${prefix("bodyTooLarge")})|` +
    `${prefix("notAsked")}$|${prefix("httpStatus")}50[234]$)`,
);

/** Whether the failure says that the RPC node could not be reached. */
export function isNodeUnreachable(reason: unknown): boolean {
  if (reason === null || reason === undefined) return false;
  return NODE_UNREACHABLE.test(errorText(reason));
}

// A transaction whose wait ended without an answer: the send step's own prefix (the SOL transfer's,
// or every other sending command's), then the text of the unknown outcome with the signature.
const UNKNOWN_OUTCOME = new RegExp(
  `^(?:${prefix("solSend")}|${prefix("send")})${prefix("outcomeUnknown")}([1-9A-HJ-NP-Za-km-z]{32,90}): `,
);

/** The signature of a transaction whose outcome the back end could not learn, or null. */
export function unknownOutcomeSignature(reason: unknown): string | null {
  if (reason === null || reason === undefined) return null;
  return UNKNOWN_OUTCOME.exec(errorText(reason))?.[1] ?? null;
}
