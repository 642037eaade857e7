// The local test chain: a Solana JSON-RPC server over litesvm for the test suites.
//
//   node server.mjs [--port-file FILE] [--pid-file FILE] [--watch-pid PID]
//
// Listens on 127.0.0.1 on a port the system picks, prints "PORT <n>" on standard output and
// writes the URL (http://127.0.0.1:<n>) to --port-file once it is ready. It ends on its own when
// its parent process (or --watch-pid) is gone, so a crashed test leaves nothing behind.
//
// Any URL path is served, so tests can put a cluster word in the URL (/devnet, /mainnet,
// /custom). The path is also a test's private scope: the fault controls below act only on
// requests to the same path, so tests running side by side do not disturb each other.
//
// Control methods (JSON-RPC, sent to the path they should affect):
//   pelmor_airdrop [address, lamports]           credit lamports (creates the account)
//   pelmor_setAccount [address, {lamports, data (base64), owner, executable}]
//                                                an executable one is a placeholder program:
//                                                transactions invoking it are captured (below)
//   pelmor_setUnhealthy [bool]                   getHealth answers -32005 "Node is unhealthy"
//   pelmor_failNext [n, mode]                    the next n ordinary calls fail: mode "rpc"
//                                                (-32603 error), "http" (status 500) or "close"
//                                                (the last two fail the whole HTTP request, and
//                                                n counts requests; "rpc" answers each call of
//                                                a batch on its own, and n counts calls)
//   pelmor_failAccount [address, mode]           every ordinary call that names the address
//                                                (alone or in a list) fails as above; mode null
//                                                ends it
//   pelmor_setDelay [ms]                         wait before every answer (once per HTTP
//                                                request, a batch included)
//   pelmor_refuseBatches [bool]                  a batch (an array of calls) is answered with
//                                                one -32600 error object, as by a node that
//                                                serves no batches
//   pelmor_setTransactionMode [mode, {expireBlockhash}]  "normal", "hold" (accepted, executed on
//                                                pelmor_release) or "drop" (accepted, never
//                                                executed); expireBlockhash also moves the path's
//                                                block height past the last valid height of the
//                                                transaction's blockhash
//   pelmor_setSendFaults [{failAfter, loseAnswer, answer}]  for the next transaction accepted:
//                                                failAfter ("rpc", "http" or "close") makes every
//                                                later ordinary call fail so until
//                                                pelmor_failNext [0] (a node that became
//                                                unreachable after taking it); loseAnswer closes
//                                                the connection instead of answering the send
//                                                (taken, never answered); answer {status, body,
//                                                contentType} answers the send's HTTP request
//                                                with that instead (a gateway failing after it
//                                                forwarded the transaction)
//   pelmor_setTokenAmount [address, amount]      getTokenAccountsByOwner on this path writes
//                                                `amount` (any JSON value) as the token account's
//                                                tokenAmount.amount (a node's malformed amount);
//                                                null ends it
//   pelmor_setStatusAnswer [entry]               every getSignatureStatuses on this path answers
//                                                `entry` for each signature (a node's malformed
//                                                status); null ends it
//   pelmor_release []                            executes the held transactions whose blockhash
//                                                is still valid (drops the others, which can no
//                                                longer land); answers how many ran
//   pelmor_expireBlockhashes []                  moves the path's block height past every
//                                                blockhash handed out on it
//   pelmor_advanceBlockHeight [n]                moves the path's block height on by n
//   pelmor_holdBlockHeight [bool]                the path's block height stands still (or moves
//                                                on again from where it stood)
//   pelmor_requestLog [clear?]                   the ordinary calls seen on this path, each
//                                                with the number of the HTTP request it came
//                                                in ("http"; the calls of a batch share one)
//                                                and of the TCP connection that carried it
//                                                ("connection")
//   pelmor_reset []                              clears this path's faults and log
import http from 'node:http';
import fs from 'node:fs';
import crypto from 'node:crypto';
import { LiteSVM, Rent, Clock } from 'litesvm';
import { getTransactionDecoder, getBase58Decoder, getBase58Encoder, address, lamports } from '@solana/kit';

const TOKEN_PROGRAM = 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA';
const TOKEN_2022_PROGRAM = 'TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb';
const NATIVE_LOADER = 'NativeLoader1111111111111111111111111111111';
const BLOCKHASH_LIFETIME_SLOTS = 150n;
const U64_MAX_AS_NUMBER = 18446744073709551615;

const args = parseArgs(process.argv.slice(2));
const b58decode = (text) => getBase58Encoder().encode(text); // text -> bytes
const b58encode = (bytes) => getBase58Decoder().decode(bytes); // bytes -> text

// --- the chain ------------------------------------------------------------------------------
const svm = new LiteSVM().withBlockhashCheck(false);
// The real cluster's rent (litesvm's default is lower): 2,039,280 lamports for a token account.
svm.setRent(new Rent(3480n, 2.0, 50));
let slot = 1000n;
syncClock();
addNativeMint();

function syncClock() {
  const clock = svm.getClock();
  svm.setClock(new Clock(slot, clock.epochStartTimestamp, clock.epoch, clock.leaderScheduleEpoch,
    BigInt(Math.floor(Date.now() / 1000))));
}

// The wrapped-SOL mint exists on every real cluster (wrapping SOL needs it) but not in a new
// litesvm: an initialised mint of 9 decimals without authorities, owned by the token program.
function addNativeMint() {
  const data = new Uint8Array(82);
  data[44] = 9; // decimals
  data[45] = 1; // initialised
  svm.setAccount({ address: address('So11111111111111111111111111111111111111112'), lamports: lamports(1461600n),
    programAddress: address(TOKEN_PROGRAM), executable: false, data, space: 82n });
}

function nextSlot() {
  slot += 1n;
  svm.warpToSlot(slot);
  syncClock();
}

// Blockhashes handed out: text -> {lastValid, path}. litesvm only knows its latest one.
const blockhashes = new Map();
// Transaction results by signature: {slot, err}.
const statuses = new Map();
// Per-path test state.
const scopes = new Map();
function scopeOf(path) {
  if (!scopes.has(path)) {
    scopes.set(path, { unhealthy: false, failNext: 0, failMode: 'rpc', delayMs: 0, txMode: 'normal',
      expireOnSend: false, held: [], log: [], failingAccounts: new Map(), refuseBatches: false, heightOffset: 0n,
      heldHeight: null, failAfterSend: null, loseSendAnswer: false, answerLost: false, sendAnswer: null,
      replacedAnswer: null, statusAnswer: null, tokenAmounts: new Map() });
  }
  return scopes.get(path);
}

// The block height a path sees: the chain's slot moved by the path's own offset, or where the path
// holds it. As on a real node, a blockhash is valid up to its last valid block height, so a test
// can move its own height past its blockhashes (or stop it) without touching other tests' paths.
function heightOf(scope) {
  return scope.heldHeight ?? slot + scope.heightOffset;
}

function advanceHeight(scope, blocks) {
  scope.heightOffset += blocks;
  if (scope.heldHeight !== null) scope.heldHeight += blocks;
}

function moveHeightPast(scope, lastValid) {
  const now = heightOf(scope);
  if (now <= lastValid) advanceHeight(scope, lastValid + 1n - now);
}

function issueBlockhash(scope, path) {
  svm.expireBlockhash();
  nextSlot();
  const hash = svm.latestBlockhash();
  const lastValid = heightOf(scope) + BLOCKHASH_LIFETIME_SLOTS;
  blockhashes.set(hash, { lastValid, path });
  return { hash, lastValid };
}

function blockhashValid(hash, scope) {
  const entry = blockhashes.get(hash);
  return !!entry && heightOf(scope) <= entry.lastValid;
}

// --- errors in the node's shapes --------------------------------------------------------------
class RpcError extends Error {
  constructor(code, message, data) { super(message); this.code = code; this.data = data; }
}

const TX_ERRORS = ['AccountInUse', 'AccountLoadedTwice', 'AccountNotFound', 'ProgramAccountNotFound',
  'InsufficientFundsForFee', 'InvalidAccountForFee', 'AlreadyProcessed', 'BlockhashNotFound', 'CallChainTooDeep',
  'MissingSignatureForFee', 'InvalidAccountIndex', 'SignatureFailure', 'InvalidProgramForExecution',
  'SanitizeFailure', 'ClusterMaintenance', 'AccountBorrowOutstanding', 'WouldExceedMaxBlockCostLimit',
  'UnsupportedVersion', 'InvalidWritableAccount', 'WouldExceedMaxAccountCostLimit',
  'WouldExceedAccountDataBlockLimit', 'TooManyAccountLocks', 'AddressLookupTableNotFound',
  'InvalidAddressLookupTableOwner', 'InvalidAddressLookupTableData', 'InvalidAddressLookupTableIndex',
  'InvalidRentPayingAccount', 'WouldExceedMaxVoteCostLimit', 'WouldExceedAccountDataTotalLimit',
  'MaxLoadedAccountsDataSizeExceeded', 'ResanitizationNeeded', 'InvalidLoadedAccountsDataSizeLimit',
  'UnbalancedTransaction', 'ProgramCacheHitMaxLimit', 'CommitCancelled'];
const IX_ERRORS = ['GenericError', 'InvalidArgument', 'InvalidInstructionData', 'InvalidAccountData',
  'AccountDataTooSmall', 'InsufficientFunds', 'IncorrectProgramId', 'MissingRequiredSignature',
  'AccountAlreadyInitialized', 'UninitializedAccount', 'UnbalancedInstruction', 'ModifiedProgramId',
  'ExternalAccountLamportSpend', 'ExternalAccountDataModified', 'ReadonlyLamportChange', 'ReadonlyDataModified',
  'DuplicateAccountIndex', 'ExecutableModified', 'RentEpochModified', 'NotEnoughAccountKeys',
  'AccountDataSizeChanged', 'AccountNotExecutable', 'AccountBorrowFailed', 'AccountBorrowOutstanding',
  'DuplicateAccountOutOfSync', 'InvalidError', 'ExecutableDataModified', 'ExecutableLamportChange',
  'ExecutableAccountNotRentExempt', 'UnsupportedProgramId', 'CallDepth', 'MissingAccount',
  'ReentrancyNotAllowed', 'MaxSeedLengthExceeded', 'InvalidSeeds', 'InvalidRealloc',
  'ComputationalBudgetExceeded', 'PrivilegeEscalation', 'ProgramEnvironmentSetupFailure',
  'ProgramFailedToComplete', 'ProgramFailedToCompile', 'Immutable', 'IncorrectAuthority',
  'AccountNotRentExempt', 'InvalidAccountOwner', 'ArithmeticOverflow', 'UnsupportedSysvar', 'IllegalOwner',
  'MaxAccountsDataAllocationsExceeded', 'MaxAccountsExceeded', 'MaxInstructionTraceLengthExceeded',
  'BuiltinProgramsMustConsumeComputeUnits', 'BorshIoError'];

// litesvm's error object -> the TransactionError JSON the node writes.
function txErrorJson(err) {
  if (typeof err === 'number') return TX_ERRORS[err] ?? `Unknown(${err})`;
  const name = err?.constructor?.name ?? '';
  if (name === 'TransactionErrorInstructionError') {
    const inner = err.err();
    let ix;
    if (typeof inner === 'number') ix = IX_ERRORS[inner] ?? `Unknown(${inner})`;
    else if (inner?.constructor?.name === 'InstructionErrorCustom') ix = { Custom: inner.code };
    else ix = { BorshIoError: inner?.msg ?? '' };
    return { InstructionError: [err.index, ix] };
  }
  if (name === 'TransactionErrorDuplicateInstruction') return { DuplicateInstruction: err.index };
  if (name === 'TransactionErrorInsufficientFundsForRent') return { InsufficientFundsForRent: { account_index: err.accountIndex } };
  if (name === 'TransactionErrorProgramExecutionTemporarilyRestricted') {
    return { ProgramExecutionTemporarilyRestricted: { account_index: err.accountIndex } };
  }
  return String(err);
}

function txErrorText(json) {
  const texts = { AccountNotFound: 'Attempt to debit an account but found no record of a prior credit.',
    InsufficientFundsForFee: 'Insufficient funds for fee', BlockhashNotFound: 'Blockhash not found',
    AlreadyProcessed: 'This transaction has already been processed',
    SignatureFailure: 'Transaction did not pass signature verification' };
  if (typeof json === 'string') return texts[json] ?? json;
  if (json.InstructionError) {
    const [index, inner] = json.InstructionError;
    const text = typeof inner === 'string' ? inner : inner.Custom !== undefined
      ? `custom program error: 0x${inner.Custom.toString(16)}` : JSON.stringify(inner);
    return `Error processing Instruction ${index}: ${text}`;
  }
  if (json.InsufficientFundsForRent) {
    return `Transaction results in an account (${json.InsufficientFundsForRent.account_index}) with insufficient funds for rent`;
  }
  return JSON.stringify(json);
}

// --- wire-format check --------------------------------------------------------------------
// Malformed bytes can abort the whole process inside litesvm's native code: refuse them here.
// Address lookup tables are accepted only where `lookups` is set (sending and simulating a
// transaction; litesvm loads the tables' addresses itself).
function checkWireTransaction(bytes, { lookups = false } = {}) {
  let offset = 0;
  const shortVec = () => {
    let value = 0;
    for (let shift = 0; shift < 21; shift += 7) {
      if (offset >= bytes.length) throw new Error('truncated');
      const b = bytes[offset++];
      value |= (b & 0x7f) << shift;
      if ((b & 0x80) === 0) return value;
    }
    throw new Error('bad length');
  };
  const take = (n) => { if (bytes.length - offset < n) throw new Error('truncated'); const out = bytes.subarray(offset, offset + n); offset += n; return out; };
  const sigCount = shortVec();
  const signatures = take(sigCount * 64);
  const messageOffset = offset;
  let first = take(1)[0];
  const versioned = (first & 0x80) !== 0;
  if (versioned) {
    if ((first & 0x7f) !== 0) throw new Error('unsupported version');
    first = take(1)[0];
  }
  const [readonlySigned, readonlyUnsigned] = take(2);
  if (first !== sigCount) throw new Error('signature count');
  const keyCount = shortVec();
  if (keyCount < first || readonlySigned > first || readonlyUnsigned > keyCount - first) throw new Error('header');
  const keys = take(keyCount * 32);
  take(32);
  const ixCount = shortVec();
  const programIndices = [];
  let highestAccount = -1;
  for (let i = 0; i < ixCount; i++) {
    const programIndex = take(1)[0];
    if (programIndex >= keyCount) throw new Error('program index');
    programIndices.push(programIndex);
    const accounts = take(shortVec());
    highestAccount = Math.max(highestAccount, ...accounts);
    take(shortVec());
  }
  let loaded = 0;
  if (versioned) {
    const tableCount = shortVec();
    if (tableCount !== 0 && !lookups) throw new Error('address lookup tables are not supported');
    for (let i = 0; i < tableCount; i++) {
      take(32);
      const writable = shortVec();
      take(writable);
      const readonly = shortVec();
      take(readonly);
      loaded += writable + readonly;
    }
  }
  if (highestAccount >= keyCount + loaded) throw new Error('account index');
  if (offset !== bytes.length) throw new Error('trailing bytes');
  if (bytes.length > 1232) throw new Error('too large');
  const key = (index) => b58encode(keys.subarray(index * 32, index * 32 + 32));
  return {
    message: bytes.subarray(messageOffset),
    accountCount: keyCount + loaded,
    signers: Array.from({ length: sigCount }, (_, i) => ({ key: keys.subarray(i * 32, i * 32 + 32),
      signature: signatures.subarray(i * 64, i * 64 + 64) })),
    programs: programIndices.map(key),
  };
}

// --- capture mode for programs whose binary is not available here -------------------------------
// An executable account set through pelmor_setAccount is a placeholder program: litesvm cannot run
// it, so a transaction that invokes one is captured instead of executed. Its signatures are
// verified and its blockhash checked like any other; it then counts as succeeded (the request log
// keeps its bytes for the test to decode) and changes no account.
const placeholderPrograms = new Set();

function verifySignatures({ message, signers }) {
  return signers.every(({ key, signature }) => {
    const publicKey = crypto.createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519',
      x: Buffer.from(key).toString('base64url') }, format: 'jwk' });
    return crypto.verify(null, message, publicKey, signature);
  });
}

function messageBlockhash(bytes) {
  let offset = 0;
  const shortVec = () => { let v = 0; for (let s = 0; ; s += 7) { const b = bytes[offset++]; v |= (b & 0x7f) << s; if (!(b & 0x80)) return v; } };
  const sigCount = shortVec();
  offset += sigCount * 64;
  if (bytes[offset] & 0x80) offset += 1;
  offset += 3;
  const keyCount = shortVec();
  offset += keyCount * 32;
  return b58encode(bytes.subarray(offset, offset + 32));
}

// --- token accounts in the node's jsonParsed shape -----------------------------------------------
const readU64 = (data, at) => new DataView(data.buffer, data.byteOffset + at, 8).getBigUint64(0, true);

function uiAmountString(amount, decimals) {
  if (decimals === 0) return amount.toString();
  const text = amount.toString().padStart(decimals + 1, '0');
  const whole = text.slice(0, text.length - decimals);
  const fraction = text.slice(text.length - decimals).replace(/0+$/, '');
  return fraction ? `${whole}.${fraction}` : whole;
}

function tokenAmount(amount, decimals) {
  const text = uiAmountString(amount, decimals);
  return { amount: amount.toString(), decimals, uiAmount: Number(text), uiAmountString: text };
}

// litesvm's own reading of an account turns its key and its owner into text and back through
// the kit codecs, which was most of the time of a read of many accounts (a getMultipleAccounts of
// a hundred mints, an owner's token accounts among thousands): these read the native accounts
// and turn into text only the few owners there are, once each.
const ownerTexts = new Map();
function ownerText(bytes) {
  const key = Buffer.from(bytes).toString('latin1');
  let text = ownerTexts.get(key);
  if (text === undefined) ownerTexts.set(key, (text = b58encode(bytes)));
  return text;
}

function nativeAccount(inner) {
  return { exists: true, data: inner.data(), executable: inner.executable(), lamports: inner.lamports(),
    programAddress: ownerText(inner.owner()) };
}

// The account at a valid address, as svm.getAccount answers it.
function accountAt(pubkey) {
  const inner = svm.inner.getAccount(b58decode(pubkey));
  return inner === null ? { exists: false } : nativeAccount(inner);
}

// The accounts a program owns, each with its address, as svm.getProgramAccounts answers them.
function* programAccounts(program) {
  for (const entry of svm.inner.getProgramAccounts(b58decode(program))) {
    yield { address: entry.address, ...nativeAccount(entry.account()) };
  }
}

function mintDecimals(mintAddress) {
  const mint = accountAt(mintAddress);
  return mint.exists && mint.data.length >= 82 ? mint.data[44] : 0;
}

// Token-2022 extensions after the account-type byte: (type u16, length u16, data) records.
function accountExtensions(data) {
  const names = { 7: 'immutableOwner', 2: 'transferFeeAmount', 8: 'memoTransfer', 11: 'cpiGuard',
    15: 'nonTransferableAccount', 13: 'permanentDelegate' };
  const out = [];
  for (let at = 166; at + 4 <= data.length;) {
    const view = new DataView(data.buffer, data.byteOffset + at, 4);
    const type = view.getUint16(0, true);
    const length = view.getUint16(2, true);
    if (type === 0) break;
    out.push({ extension: names[type] ?? 'unparseableExtension' });
    at += 4 + length;
  }
  return out;
}

function parseTokenAccount(data, programOwner) {
  if (data.length < 165) return null;
  if (data.length > 165 && data[165] !== 2) return null; // Token-2022: account type byte
  const state = data[108];
  if (state === 0) return null;
  const mint = b58encode(data.subarray(0, 32));
  const decimals = mintDecimals(mint);
  const info = {
    isNative: new DataView(data.buffer, data.byteOffset + 109, 4).getUint32(0, true) === 1,
    mint,
    owner: b58encode(data.subarray(32, 64)),
    state: state === 2 ? 'frozen' : 'initialized',
    tokenAmount: tokenAmount(readU64(data, 64), decimals),
  };
  if (new DataView(data.buffer, data.byteOffset + 72, 4).getUint32(0, true) === 1) {
    info.delegate = b58encode(data.subarray(76, 108));
    info.delegatedAmount = tokenAmount(readU64(data, 121), decimals);
  }
  if (programOwner === TOKEN_2022_PROGRAM && data.length > 166) info.extensions = accountExtensions(data);
  return {
    program: programOwner === TOKEN_2022_PROGRAM ? 'spl-token-2022' : 'spl-token',
    parsed: { info, type: 'account' },
    space: data.length,
  };
}

// Bumped by every change of accounts (a transaction, an airdrop, a set account).
let accountsVersion = 0;
// Per token program, its token accounts by owner (hex of the owner's bytes), as of accountsVersion:
// a call then costs what its owner holds, as with a node's owner index, not a scan of every
// token account (a batch of a hundred wallets' calls made a hundred scans).
const ownerIndexes = new Map();
function tokenAccountsOf(program, owner) {
  let index = ownerIndexes.get(program);
  if (!index || index.version !== accountsVersion) {
    const byOwner = new Map();
    for (const account of programAccounts(program)) {
      if (account.data.length < 165) continue;
      const key = Buffer.from(account.data.subarray(32, 64)).toString('hex');
      if (!byOwner.has(key)) byOwner.set(key, []);
      byOwner.get(key).push(account);
    }
    index = { version: accountsVersion, byOwner };
    ownerIndexes.set(program, index);
  }
  return index.byOwner.get(Buffer.from(b58decode(owner)).toString('hex')) ?? [];
}

function tokenAccountsByOwner(owner, filter) {
  const programs = filter.programId ? [filter.programId] : [TOKEN_PROGRAM, TOKEN_2022_PROGRAM];
  if (filter.programId && ![TOKEN_PROGRAM, TOKEN_2022_PROGRAM].includes(filter.programId)) {
    throw new RpcError(-32602, 'Invalid param: unrecognized Token program id');
  }
  const out = [];
  for (const program of programs) {
    for (const account of tokenAccountsOf(program, owner)) {
      const data = account.data;
      if (filter.mint && b58encode(data.subarray(0, 32)) !== filter.mint) continue;
      const parsed = parseTokenAccount(data, program);
      if (!parsed) continue;
      out.push({ pubkey: b58encode(account.address), account: {
        data: parsed, executable: false, lamports: Number(account.lamports), owner: program,
        rentEpoch: U64_MAX_AS_NUMBER, space: data.length } });
    }
  }
  return out;
}

// --- zstd: a valid frame of raw blocks (the client's decoder is what the tests exercise) -------
function zstdFrame(data) {
  const parts = [Buffer.from([0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x38])]; // magic, no FCS, 128 KiB window
  const blockMax = 128 * 1024;
  let offset = 0;
  do {
    const size = Math.min(blockMax, data.length - offset);
    const last = offset + size >= data.length ? 1 : 0;
    const header = last | (0 << 1) | (size << 3);
    parts.push(Buffer.from([header & 0xff, (header >> 8) & 0xff, (header >> 16) & 0xff]));
    parts.push(Buffer.from(data.subarray(offset, offset + size)));
    offset += size;
  } while (offset < data.length);
  return Buffer.concat(parts);
}

// --- methods ------------------------------------------------------------------------------
const context = () => ({ apiVersion: '2.2.0', slot: Number(slot) });
const withContext = (value) => ({ context: context(), value });

function requireAddress(text) {
  if (typeof text !== 'string') throw new RpcError(-32602, 'Invalid params: invalid type');
  let bytes;
  try { bytes = b58decode(text); } catch { bytes = null; }
  if (!bytes || bytes.length !== 32) throw new RpcError(-32602, `Invalid param: Invalid`);
  return text;
}

function executeTransaction(tx, signature) {
  const result = svm.sendTransaction(tx);
  accountsVersion += 1;
  nextSlot();
  const failed = typeof result.err === 'function';
  statuses.set(signature, { slot, err: failed ? txErrorJson(result.err()) : null });
}

const MAX_MULTIPLE_ACCOUNTS = 100;

// An account in the node's shape for getAccountInfo and getMultipleAccounts; null when missing.
// dataSlice cuts the bytes before they are encoded (jsonParsed ignores it, as the node does for
// the accounts it parses).
function accountJson(pubkey, config) {
  const account = accountAt(pubkey);
  if (!account.exists) return null;
  const encoding = config.encoding ?? 'base64';
  let bytes = account.data;
  if (config.dataSlice) {
    const { offset = 0, length = 0 } = config.dataSlice;
    bytes = bytes.subarray(Math.min(offset, bytes.length), Math.min(offset + length, bytes.length));
  }
  let data;
  if (encoding === 'base64') data = [Buffer.from(bytes).toString('base64'), 'base64'];
  else if (encoding === 'base64+zstd') data = [zstdFrame(bytes).toString('base64'), 'base64+zstd'];
  else if (encoding === 'base58') data = [b58encode(bytes), 'base58'];
  else if (encoding === 'jsonParsed') {
    data = parseTokenAccount(account.data, account.programAddress) ?? [Buffer.from(bytes).toString('base64'), 'base64'];
  } else throw new RpcError(-32602, `Invalid params: unknown variant \`${encoding}\``);
  return { data, executable: account.executable, lamports: Number(account.lamports),
    owner: account.programAddress, rentEpoch: U64_MAX_AS_NUMBER, space: account.data.length };
}

// The token programs' reading of a mint: the 82-byte base (authority options tagged 0 or 1,
// initialised), and for a longer account zero padding to byte 165 and the account type 1 there.
function unpackMint(data) {
  const view = new DataView(data.buffer, data.byteOffset, data.length);
  if (data.length < 82 || data.length === 355) return null;
  if (view.getUint32(0, true) > 1 || view.getUint32(46, true) > 1 || data[45] !== 1) return null;
  if (data.length > 82) {
    if (data.length <= 165 || data[165] !== 1 || data.subarray(82, 165).some((b) => b !== 0)) return null;
  }
  return { supply: view.getBigUint64(36, true), decimals: data[44] };
}

// The addresses an ordinary call names: its first parameter, or the list in it.
function namedAccounts(request) {
  const first = Array.isArray(request?.params) ? request.params[0] : undefined;
  if (typeof first === 'string') return [first];
  return Array.isArray(first) ? first.filter((a) => typeof a === 'string') : [];
}

const methods = {
  getHealth(params, scope) {
    if (scope.unhealthy) throw new RpcError(-32005, 'Node is unhealthy', {});
    return 'ok';
  },
  getVersion: () => ({ 'solana-core': '2.2.0', 'feature-set': 0 }),
  getSlot: () => Number(slot),
  getBlockHeight: (params, scope) => Number(heightOf(scope)),
  getGenesisHash: () => '11111111111111111111111111111111',
  getBalance([pubkey]) {
    requireAddress(pubkey);
    return withContext(Number(svm.getBalance(address(pubkey)) ?? 0n));
  },
  getAccountInfo([pubkey, config = {}]) {
    requireAddress(pubkey);
    return withContext(accountJson(pubkey, config));
  },
  getMultipleAccounts([pubkeys, config = {}]) {
    if (!Array.isArray(pubkeys)) throw new RpcError(-32602, 'Invalid params: invalid type');
    if (pubkeys.length > MAX_MULTIPLE_ACCOUNTS) {
      throw new RpcError(-32602, `Too many inputs provided; max ${MAX_MULTIPLE_ACCOUNTS}`);
    }
    pubkeys.forEach(requireAddress);
    return withContext(pubkeys.map((pubkey) => accountJson(pubkey, config)));
  },
  getMinimumBalanceForRentExemption([length = 0]) {
    return Number(svm.minimumBalanceForRentExemption(BigInt(length)));
  },
  getLatestBlockhash(params, scope, path) {
    const { hash, lastValid } = issueBlockhash(scope, path);
    return withContext({ blockhash: hash, lastValidBlockHeight: Number(lastValid) });
  },
  isBlockhashValid([hash], scope) {
    return withContext(blockhashValid(hash, scope));
  },
  getTokenAccountsByOwner([owner, filter = {}], scope) {
    requireAddress(owner);
    if (!filter.programId && !filter.mint) throw new RpcError(-32602, 'Invalid params: missing filter');
    const accounts = tokenAccountsByOwner(owner, filter);
    for (const entry of accounts) {
      if (scope.tokenAmounts.has(entry.pubkey)) {
        entry.account.data.parsed.info.tokenAmount.amount = scope.tokenAmounts.get(entry.pubkey);
      }
    }
    return withContext(accounts);
  },
  getTokenSupply([mint]) {
    requireAddress(mint);
    const account = accountAt(mint);
    if (!account.exists) throw new RpcError(-32602, 'Invalid param: could not find account');
    if (![TOKEN_PROGRAM, TOKEN_2022_PROGRAM].includes(account.programAddress)) {
      throw new RpcError(-32602, 'Invalid param: not a Token mint');
    }
    const unpacked = unpackMint(account.data);
    if (!unpacked) throw new RpcError(-32602, 'Invalid param: mint could not be unpacked');
    return withContext(tokenAmount(unpacked.supply, unpacked.decimals));
  },
  getSignatureStatuses([signatures = []], scope) {
    if (scope.statusAnswer !== null) return withContext(signatures.map(() => scope.statusAnswer));
    return withContext(signatures.map((signature) => {
      const status = statuses.get(signature);
      if (!status) return null;
      return { slot: Number(status.slot), confirmations: null, err: status.err,
        status: status.err ? { Err: status.err } : { Ok: null }, confirmationStatus: 'finalized' };
    }));
  },
  sendTransaction([encoded, config = {}], scope) {
    if ((config.encoding ?? 'base58') !== 'base64') {
      throw new RpcError(-32602, 'Invalid params: only base64 transactions are served here');
    }
    const bytes = Buffer.from(encoded, 'base64');
    let wire;
    try { wire = checkWireTransaction(bytes, { lookups: true }); } catch (error) {
      throw new RpcError(-32602, `failed to deserialize solana_transaction::versioned::VersionedTransaction: ${error.message}`);
    }
    const tx = getTransactionDecoder().decode(new Uint8Array(bytes));
    const signature = b58encode(bytes.subarray(1, 65));
    const hash = messageBlockhash(bytes);
    const simulationFailure = (err, logs = []) => new RpcError(-32002,
      `Transaction simulation failed: ${txErrorText(err)}`,
      { accounts: null, err, innerInstructions: null, logs, replacementBlockhash: null, returnData: null, unitsConsumed: 0 });
    if (statuses.has(signature)) throw simulationFailure('AlreadyProcessed');
    if (!blockhashValid(hash, scope)) throw simulationFailure('BlockhashNotFound');
    if (wire.programs.some((program) => placeholderPrograms.has(program))) {
      if (!verifySignatures(wire)) throw new RpcError(-32003, 'Transaction signature verification failure');
      nextSlot();
      statuses.set(signature, { slot, err: null });
      return signature;
    }
    if (!config.skipPreflight) {
      const simulated = svm.simulateTransaction(tx);
      if (typeof simulated.err === 'function') {
        throw simulationFailure(txErrorJson(simulated.err()), simulated.meta().logs());
      }
    }
    if (scope.txMode === 'normal') executeTransaction(tx, signature);
    else if (scope.txMode === 'hold') scope.held.push({ tx, signature, hash });
    if (scope.expireOnSend && blockhashes.has(hash)) moveHeightPast(scope, blockhashes.get(hash).lastValid);
    // This request's own failure was settled before it ran: the fault begins with the next call.
    if (scope.failAfterSend !== null) {
      scope.failNext = Infinity;
      scope.failMode = scope.failAfterSend;
      scope.failAfterSend = null;
    }
    if (scope.loseSendAnswer) {
      scope.loseSendAnswer = false;
      scope.answerLost = true;
    }
    if (scope.sendAnswer !== null) {
      scope.replacedAnswer = scope.sendAnswer;
      scope.sendAnswer = null;
    }
    return signature;
  },
  // The unsigned transaction of someone else's order is previewed with sigVerify false and the
  // node's latest blockhash; `accounts` answers the state after it of addresses among its accounts
  // (null for others), as the node does.
  simulateTransaction([encoded, config = {}], scope) {
    if ((config.encoding ?? 'base58') !== 'base64') {
      throw new RpcError(-32602, 'Invalid params: only base64 transactions are served here');
    }
    if (config.sigVerify && config.replaceRecentBlockhash) {
      throw new RpcError(-32602, 'sigVerify may not be used with replaceRecentBlockhash');
    }
    const addresses = config.accounts?.addresses ?? null;
    if (addresses !== null) {
      if (!Array.isArray(addresses)) throw new RpcError(-32602, 'Invalid params: invalid type');
      addresses.forEach(requireAddress);
      if ((config.accounts.encoding ?? 'base64') !== 'base64') {
        throw new RpcError(-32602, 'Invalid params: only base64 accounts are served here');
      }
    }
    const bytes = Buffer.from(typeof encoded === 'string' ? encoded : '', 'base64');
    let wire;
    try { wire = checkWireTransaction(bytes, { lookups: true }); } catch (error) {
      throw new RpcError(-32602, `failed to deserialize solana_transaction::versioned::VersionedTransaction: ${error.message}`);
    }
    const answer = (err, logs, accounts, unitsConsumed = 0) => withContext({ err, logs, accounts,
      unitsConsumed, returnData: null, innerInstructions: null,
      replacementBlockhash: config.replaceRecentBlockhash
        ? { blockhash: svm.latestBlockhash(), lastValidBlockHeight: Number(heightOf(scope) + BLOCKHASH_LIFETIME_SLOTS) }
        : null });
    if (!config.replaceRecentBlockhash && !blockhashValid(messageBlockhash(bytes), scope)) {
      return answer('BlockhashNotFound', [], null);
    }
    if (addresses !== null && addresses.length > wire.accountCount) {
      throw new RpcError(-32602, `Too many accounts provided; max ${wire.accountCount}`);
    }
    const tx = getTransactionDecoder().decode(new Uint8Array(bytes));
    svm.withSigverify(!!config.sigVerify);
    let simulated;
    try { simulated = svm.simulateTransaction(tx); } finally { svm.withSigverify(true); }
    if (typeof simulated.err === 'function') {
      return answer(txErrorJson(simulated.err()), simulated.meta().logs(), addresses && addresses.map(() => null));
    }
    const post = new Map(simulated.postAccounts().map((account) => [account.address, account]));
    const accounts = addresses && addresses.map((pubkey) => {
      const account = post.get(pubkey);
      if (!account) return accountJson(pubkey, { encoding: 'base64' });
      return { data: [Buffer.from(account.data).toString('base64'), 'base64'], executable: account.executable,
        lamports: Number(account.lamports), owner: account.programAddress, rentEpoch: U64_MAX_AS_NUMBER,
        space: account.data.length };
    });
    return answer(null, simulated.meta().logs(), accounts, Number(simulated.meta().computeUnitsConsumed()));
  },
  // Controls.
  pelmor_airdrop([pubkey, amount]) {
    requireAddress(pubkey);
    const result = svm.airdrop(address(pubkey), lamports(BigInt(amount)));
    accountsVersion += 1;
    if (!result || typeof result.err === 'function') throw new RpcError(-32603, 'airdrop failed');
    return null;
  },
  pelmor_setAccount([pubkey, account]) {
    requireAddress(pubkey);
    const data = new Uint8Array(Buffer.from(account.data ?? '', 'base64'));
    // litesvm refuses an executable account owned by a BPF loader without a program in it; the
    // native loader takes a placeholder.
    const defaultOwner = account.executable ? NATIVE_LOADER : '11111111111111111111111111111111';
    svm.setAccount({ address: address(pubkey), lamports: lamports(BigInt(account.lamports ?? 0)),
      programAddress: address(account.owner ?? defaultOwner),
      executable: !!account.executable, data, space: BigInt(data.length) });
    accountsVersion += 1;
    if (account.executable) placeholderPrograms.add(pubkey);
    else placeholderPrograms.delete(pubkey);
    return null;
  },
  pelmor_setUnhealthy([flag], scope) { scope.unhealthy = !!flag; return null; },
  pelmor_failNext([count, mode = 'rpc'], scope) { scope.failNext = count; scope.failMode = mode; return null; },
  pelmor_failAccount([pubkey, mode = 'rpc'], scope) {
    requireAddress(pubkey);
    if (mode === null) scope.failingAccounts.delete(pubkey);
    else scope.failingAccounts.set(pubkey, mode);
    return null;
  },
  pelmor_setDelay([ms], scope) { scope.delayMs = ms; return null; },
  pelmor_refuseBatches([flag], scope) { scope.refuseBatches = !!flag; return null; },
  pelmor_setTransactionMode([mode, options = {}], scope) {
    if (!['normal', 'hold', 'drop'].includes(mode)) throw new RpcError(-32602, 'unknown mode');
    scope.txMode = mode;
    scope.expireOnSend = !!options.expireBlockhash;
    return null;
  },
  pelmor_setSendFaults([options = {}], scope) {
    const failAfter = options.failAfter ?? null;
    if (failAfter !== null && !['rpc', 'http', 'close'].includes(failAfter)) throw new RpcError(-32602, 'unknown mode');
    scope.failAfterSend = failAfter;
    scope.loseSendAnswer = !!options.loseAnswer;
    const answer = options.answer ?? null;
    if (answer !== null && (!Number.isInteger(answer.status) || typeof answer.body !== 'string')) {
      throw new RpcError(-32602, 'answer needs a status and a body');
    }
    scope.sendAnswer = answer;
    return null;
  },
  pelmor_setStatusAnswer([entry = null], scope) { scope.statusAnswer = entry; return null; },
  pelmor_setTokenAmount([pubkey, amount = null], scope) {
    requireAddress(pubkey);
    if (amount === null) scope.tokenAmounts.delete(pubkey);
    else scope.tokenAmounts.set(pubkey, amount);
    return null;
  },
  pelmor_release(params, scope) {
    // A transaction whose blockhash the path's height has passed can no longer land.
    const runnable = scope.held.splice(0).filter(({ hash }) => blockhashValid(hash, scope));
    for (const { tx, signature } of runnable) executeTransaction(tx, signature);
    return runnable.length;
  },
  pelmor_expireBlockhashes(params, scope, path) {
    for (const entry of blockhashes.values()) if (entry.path === path) moveHeightPast(scope, entry.lastValid);
    return null;
  },
  pelmor_advanceBlockHeight([blocks = 1], scope) {
    advanceHeight(scope, BigInt(blocks));
    return Number(heightOf(scope));
  },
  pelmor_holdBlockHeight([flag], scope) {
    if (flag && scope.heldHeight === null) scope.heldHeight = heightOf(scope);
    if (!flag && scope.heldHeight !== null) {
      scope.heightOffset = scope.heldHeight - slot;
      scope.heldHeight = null;
    }
    return Number(heightOf(scope));
  },
  pelmor_requestLog([clear], scope) {
    const log = scope.log.slice();
    if (clear) scope.log.length = 0;
    return log;
  },
  pelmor_reset(params, scope, path) { scopes.delete(path); return null; },
};

// `failed`: the call is answered with the node's internal error; `httpNumber`: the number of the
// HTTP request it came in.
async function answerOne(request, path, failed, httpNumber, connection) {
  const id = request?.id ?? null;
  if (!request || request.jsonrpc !== '2.0' || typeof request.method !== 'string') {
    return { jsonrpc: '2.0', error: { code: -32600, message: 'Invalid request' }, id };
  }
  const scope = scopeOf(path);
  const control = request.method.startsWith('pelmor_');
  if (!control) {
    scope.log.push({ method: request.method, params: request.params ?? null, http: httpNumber, connection });
    if (failed) return { jsonrpc: '2.0', error: { code: -32603, message: 'Internal error' }, id };
  }
  const method = methods[request.method];
  if (!method) return { jsonrpc: '2.0', error: { code: -32601, message: 'Method not found' }, id };
  try {
    const result = method(request.params ?? [], scope, path);
    return { jsonrpc: '2.0', result, id };
  } catch (error) {
    if (error instanceof RpcError) {
      const body = { code: error.code, message: error.message };
      if (error.data !== undefined) body.data = error.data;
      return { jsonrpc: '2.0', error: body, id };
    }
    return { jsonrpc: '2.0', error: { code: -32603, message: `Internal error: ${error.message}` }, id };
  }
}

// Ends the connection in the middle of an answer: its head, then less body than it announced.
// Without a first line of it, a client whose connection was kept from an earlier request takes the
// drop for a connection that died while idle and sends the request again on a new one, so the
// fault would go unseen.
function dropConnection(req) {
  req.socket.end('HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{');
}

// Ordinary (not control) HTTP requests so far, on every path: numbers them in the request log.
let ordinaryHttpRequests = 0;
// TCP connections so far: each gets its number when it opens, for the request log.
let connections = 0;
const connectionNumbers = new WeakMap();

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', async () => {
    const path = (req.url ?? '/').split('?')[0];
    if (req.method !== 'POST') { res.writeHead(405).end(); return; }
    let body;
    try { body = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null }));
      return;
    }
    const scope = scopeOf(path);
    const requests = Array.isArray(body) ? body : [body];
    const isControl = requests.every((r) => typeof r?.method === 'string' && r.method.startsWith('pelmor_'));
    const httpNumber = isControl ? null : ++ordinaryHttpRequests;
    // What fails the whole exchange ("http", "close"), and which calls get an error answer of
    // their own ("rpc"), decided as the request arrives.
    const failure = {};
    const failedCalls = new Set();
    if (!isControl && scope.failNext > 0 && scope.failMode !== 'rpc') {
      scope.failNext -= 1;
      failure[scope.failMode] = true;
    }
    if (!isControl) {
      requests.forEach((request, index) => {
        if (scope.failNext > 0 && scope.failMode === 'rpc') {
          scope.failNext -= 1;
          failedCalls.add(index);
        }
        for (const named of namedAccounts(request)) {
          const mode = scope.failingAccounts.get(named);
          if (mode === 'rpc') failedCalls.add(index);
          else if (mode) failure[mode] = true;
        }
      });
    }
    if (!isControl && scope.delayMs > 0) await new Promise((r) => setTimeout(r, scope.delayMs));
    if (failure.close) { dropConnection(req); return; }
    if (failure.http) { res.writeHead(500, { 'Content-Type': 'text/plain' }).end('Internal Server Error'); return; }
    if (!isControl && Array.isArray(body) && scope.refuseBatches) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32600, message: 'batch requests are not served' }, id: null }));
      return;
    }
    const answers = [];
    const connection = connectionNumbers.get(req.socket);
    for (const [index, request] of requests.entries()) {
      answers.push(await answerOne(request, path, failedCalls.has(index), httpNumber, connection));
    }
    if (scope.answerLost) {
      scope.answerLost = false;
      dropConnection(req);
      return;
    }
    if (scope.replacedAnswer !== null) {
      const { status, body: text, contentType = 'application/json' } = scope.replacedAnswer;
      scope.replacedAnswer = null;
      res.writeHead(status, { 'Content-Type': contentType }).end(text);
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(Array.isArray(body) ? answers : answers[0]));
  });
});

server.on('connection', (socket) => connectionNumbers.set(socket, ++connections));
// An idle connection stays open as long as a real node's gateway keeps it (Node's own 5 s would
// close a client's connection between two of its requests on a busy machine).
server.keepAliveTimeout = 60_000;

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  const url = `http://127.0.0.1:${port}`;
  if (args['pid-file']) fs.writeFileSync(args['pid-file'], `${process.pid}\n`);
  if (args['port-file']) {
    // Written whole and renamed, so a reader never sees half a URL.
    fs.writeFileSync(`${args['port-file']}.tmp`, `${url}\n`);
    fs.renameSync(`${args['port-file']}.tmp`, args['port-file']);
  }
  process.stdout.write(`PORT ${port}\n`);
});

// Ends with the process that started it (or the one named by --watch-pid).
const watched = Number(args['watch-pid'] ?? process.ppid);
setInterval(() => {
  try { process.kill(watched, 0); } catch { process.exit(0); }
  if (!args['watch-pid'] && process.ppid !== watched) process.exit(0);
}, 500).unref();

function parseArgs(list) {
  const out = {};
  for (let i = 0; i < list.length; i++) {
    if (list[i].startsWith('--')) out[list[i].slice(2)] = list[i + 1], i++;
  }
  return out;
}
