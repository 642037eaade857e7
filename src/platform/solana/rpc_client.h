#pragma once
// Blocking Solana JSON-RPC client: one HTTP POST per request over the platform HTTP layer, a
// fixed default commitment, and send-and-confirm.
//
// A client is cheap to build; callers build one per operation. Its methods block the calling
// thread up to the request time-out each; a command task may call them, since every wait (the
// HTTP exchange, the pause between confirmation polls) gives up the task's worker meanwhile.
// Const methods are safe to call from several threads at once.
//
// Error texts: transport failures carry curl's text ("error sending request: ..."), HTTP failures
// "HTTP status NNN", node errors "RPC response error CODE: MESSAGE" (with the failing
// instruction and log count for a failed preflight), undecodable answers "invalid RPC response:
// ...", failed transactions the chain's own wording ("Error processing Instruction 0: ..."),
// after the reason in words when it is a known one (failure_reason.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/http/http_client.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/transaction.h"

namespace pelmor::solana {

enum class Commitment { Processed, Confirmed, Finalized };

[[nodiscard]] const char* commitment_text(Commitment commitment);

inline constexpr std::chrono::milliseconds DEFAULT_RPC_TIMEOUT{30'000};
// The most addresses one getMultipleAccounts request may name.
inline constexpr size_t MAX_MULTIPLE_ACCOUNTS = 100;
// The most data an account read by this client may hold, decoded. The accounts read are token
// accounts, mints (Token-2022 ones grow with their extensions and metadata, still a few KiB) and a
// pool program's small records; an account's own limit (10 MiB) would let 100 accounts of one
// answer take a gigabyte.
inline constexpr size_t MAX_ACCOUNT_DATA_BYTES = 64 * 1024;
// The runtime's largest account, and the most account data one transaction may load.
inline constexpr size_t MAX_ACCOUNT_SIZE = 10 * 1024 * 1024;
inline constexpr size_t MAX_TRANSACTION_ACCOUNT_DATA = 64 * 1024 * 1024;

// How much account data one read may bring back: each account's, and all of the answer's
// accounts' together. An answer beyond either is refused before its data is decoded.
struct AccountDataBound {
    size_t each = MAX_ACCOUNT_DATA_BYTES;
    size_t total = SIZE_MAX;
};

// What one answer may hold: its body (after decompression) and what its value may take in memory
// once parsed (json_reader::estimate_parsed_bytes). A body or value beyond the bound is refused
// before it is read further, so an answer costs what the call can use, not the HTTP layer's cap.
struct AnswerBound {
    size_t body_bytes = 0;
    size_t parsed_bytes = 0;
};
// Answers of one value or a short list (a balance, a blockhash, a node error with the program
// logs of a failed preflight, which the runtime caps at 10 KB).
inline constexpr AnswerBound SMALL_ANSWER{1024 * 1024, 2 * 1024 * 1024};
inline constexpr std::chrono::milliseconds DEFAULT_CONFIRM_POLL_INTERVAL{500};
// How long the confirmation wait goes on while the node's block height does not move. A moving
// height reaches the blockhash's last valid block height, however slow the cluster, which ends
// the wait; a node whose height stands still for two minutes (some 300 slots) is stuck or not
// telling, and the transaction's outcome is then unknown.
inline constexpr std::chrono::milliseconds DEFAULT_CONFIRM_TIMEOUT{120'000};
// The most blocks a blockhash stays valid after its own (the cluster's processing age).
inline constexpr uint64_t MAX_BLOCKHASH_AGE = 150;
// The end of a wait whose transaction can no longer land.
inline constexpr std::string_view CONFIRM_EXPIRED_TEXT = "expired, not executed, you may send it again";
// The beginning of the text of a wait that ended without knowing whether the transaction landed.
inline constexpr std::string_view OUTCOME_UNKNOWN_TEXT = "outcome unknown for signature ";
// The text of a request whose answer carried an HTTP status other than success: this, then the
// status.
inline constexpr std::string_view HTTP_STATUS_PREFIX = "HTTP status ";

struct AccountInfo {
    uint64_t lamports = 0;
    Pubkey owner;
    std::vector<uint8_t> data;
    bool executable = false;
    uint64_t rent_epoch = 0;
};

enum class AccountEncoding { Base64, Base64Zstd };

struct LatestBlockhash {
    Hash blockhash;
    uint64_t last_valid_block_height = 0;
};

// One entry of getTokenAccountsByOwner with "jsonParsed": the account's address, its owner
// program, and `data.parsed` as the node gave it (`info` holds mint, owner, state, tokenAmount).
// `encoded` tells an account whose data the node could not parse and sent encoded (`parsed` is
// then null) from one whose parsed data is null.
struct KeyedParsedAccount {
    std::string pubkey;
    std::string program_owner;
    uint64_t lamports = 0;
    nlohmann::json parsed;
    bool encoded = false;
};

struct TokenAmount {
    std::string amount;  // raw units, decimal text
    uint8_t decimals = 0;
    std::optional<double> ui_amount;
    std::string ui_amount_string;
};

// A mint's raw supply as read from its account (see get_multiple_mint_supplies).
struct MintSupply {
    enum class Kind { Supply, Missing, NotAMint };
    Kind kind = Kind::Missing;
    uint64_t supply = 0;
    uint8_t decimals = 0;  // the mint's own, with a supply
};

// The raw supply of an account holding an initialised mint of the SPL Token or Token-2022 program
// (the base mint, and for Token-2022 the account-type byte of a mint with extensions); none for
// any other account.
[[nodiscard]] std::optional<uint64_t> read_mint_supply(const AccountInfo& account);

// What simulateTransaction answers: the transaction's error as the node gives it (null when it
// would succeed) and, when it succeeds, the state it would leave in each address asked for (none
// where the node shows no account).
struct Simulation {
    nlohmann::json err;
    std::vector<std::optional<AccountInfo>> accounts;
};

// How a transaction that was handed to send_and_confirm_transaction (or sign_and_send) failed.
// `Failed`: it never went out, the node refused it, it failed on chain or its blockhash expired;
// it will not succeed later. `Unknown`: it went out (or may have) and the wait ended without a
// final answer, by a lost connection, a node error or the bound on a node whose block height
// does not move; it may still land. The text of an unknown outcome starts with
// OUTCOME_UNKNOWN_TEXT, names the signature and ends with "look it up before sending again".
struct SendError {
    using Outcome = pelmor::Outcome;
    Outcome outcome = Outcome::Failed;
    std::string message;

    [[nodiscard]] bool unknown() const { return outcome == Outcome::Unknown; }
    [[nodiscard]] const std::string& display() const { return message; }
};

// The unknown outcome of the transaction of `signature`, for `reason`: OUTCOME_UNKNOWN_TEXT, the
// signature, the reason and "; look it up before sending again".
[[nodiscard]] SendError unknown_outcome(const Signature& signature, const std::string& reason);

// Whether getSignatureStatuses looks beyond the node's recent status cache (a few hundred
// slots) into its transaction history: needed for a transaction sent long ago.
enum class StatusSearch { Recent, History };

struct SignatureStatus {
    uint64_t slot = 0;
    std::optional<uint64_t> confirmations;  // none once rooted
    nlohmann::json err;                     // null when the transaction succeeded
    std::optional<std::string> confirmation_status;

    [[nodiscard]] bool satisfies(Commitment commitment) const;
};

struct ClientConfig {
    std::string url;
    Commitment commitment = Commitment::Finalized;
    std::chrono::milliseconds timeout = DEFAULT_RPC_TIMEOUT;
    // Confirmation polling: interval between rounds, and how long the wait goes on while the
    // node's block height does not move. Tests shorten both.
    std::chrono::milliseconds confirm_poll_interval = DEFAULT_CONFIRM_POLL_INTERVAL;
    std::chrono::milliseconds confirm_timeout = DEFAULT_CONFIRM_TIMEOUT;
    // After a request of this client (or of a copy) has timed out, every later request fails at
    // once with NOT_ASKED_AFTER_TIMEOUT_TEXT: for work that asks one node many times in a row,
    // where a node that does not answer would otherwise cost the whole time-out per request.
    bool stop_after_timeout = false;
};

inline constexpr std::string_view NOT_ASKED_AFTER_TIMEOUT_TEXT =
    "not asked: the node did not answer an earlier request in time";

// One call of a JSON-RPC batch: its method and params (null for none).
struct BatchCall {
    std::string method;
    nlohmann::json params;
};

// The token accounts of one owner under one token program, as get_token_accounts_by_owner asks.
struct TokenAccountsQuery {
    Pubkey owner;
    Pubkey program_id;
};

class RpcClient {
public:
    explicit RpcClient(ClientConfig config);
    // With an injected transport (tests); the config's time-out is then the transport's business.
    RpcClient(ClientConfig config, std::shared_ptr<const http::Transport> transport);

    [[nodiscard]] const std::string& url() const { return m_config.url; }
    [[nodiscard]] Commitment commitment() const { return m_config.commitment; }
    [[nodiscard]] const ClientConfig& config() const { return m_config; }
    // Whether a request of this client (or of a copy) has timed out while the config asks to
    // stop then: every later request fails without being sent.
    [[nodiscard]] bool stopped_after_timeout() const { return m_timed_out && m_timed_out->load(); }

    // One raw JSON-RPC request; answers the `result` member (which may be null). An answer beyond
    // the bound fails ("error sending request: response body larger than 1 MiB", "invalid RPC
    // response: answer too large").
    [[nodiscard]] Result<nlohmann::json> request(const std::string& method, nlohmann::json params,
                                                 AnswerBound bound = SMALL_ANSWER) const;
    // The calls in one HTTP request (a JSON-RPC batch): each call's `result`, in the calls' order,
    // or the failure its own answer carries, in `request`'s texts. The batch fails as a whole
    // when the node does not answer it as one: the exchange fails (a time-out stops the client as
    // in `request`), the answer exceeds `bound` (which holds all the answers together), or it is
    // anything but an array of one answer for each call's id (a node that serves no batches
    // answers one error object). The calls are then for the caller to ask one by one.
    [[nodiscard]] Result<std::vector<Result<nlohmann::json>>> request_batch(std::span<const BatchCall> calls,
                                                                            AnswerBound bound = SMALL_ANSWER) const;
    // A client of the same node, transport and settings that stops after a time-out of its own
    // requests (this client when it stops already).
    [[nodiscard]] RpcClient stopping_after_timeout() const;

    // None when the account does not exist. Data is decoded by the encoding tag the node returns;
    // data beyond MAX_ACCOUNT_DATA_BYTES fails the read.
    [[nodiscard]] Result<std::optional<AccountInfo>> get_account_info(
        const Pubkey& account, AccountEncoding encoding = AccountEncoding::Base64) const;
    [[nodiscard]] Result<uint64_t> get_balance(const Pubkey& account) const;
    // getMultipleAccounts: one entry per address, in order, none where the account does not exist.
    // At most MAX_MULTIPLE_ACCOUNTS addresses; an answer of another length is invalid.
    [[nodiscard]] Result<std::vector<std::optional<AccountInfo>>> get_multiple_accounts(
        std::span<const Pubkey> accounts, AccountEncoding encoding = AccountEncoding::Base64,
        AccountDataBound bound = {}) const;
    // getMultipleAccounts in the jsonParsed encoding (at most MAX_MULTIPLE_ACCOUNTS addresses): each
    // account as get_token_accounts_by_owner gives its entries, none where it does not exist.
    [[nodiscard]] Result<std::vector<std::optional<KeyedParsedAccount>>> get_multiple_parsed_accounts(
        std::span<const Pubkey> accounts) const;
    // The balances of up to MAX_MULTIPLE_ACCOUNTS addresses in one getMultipleAccounts request
    // that asks for no account data: what getBalance answers for each (0 for a missing account).
    [[nodiscard]] Result<std::vector<uint64_t>> get_multiple_balances(std::span<const Pubkey> accounts) const;
    [[nodiscard]] Result<LatestBlockhash> get_latest_blockhash() const;
    [[nodiscard]] Result<uint64_t> get_minimum_balance_for_rent_exemption(uint64_t data_length) const;
    [[nodiscard]] Result<std::vector<KeyedParsedAccount>> get_token_accounts_by_owner(const Pubkey& owner,
                                                                                    const Pubkey& program_id) const;
    // get_token_accounts_by_owner of each query in one batch (request_batch, failing as it does),
    // whose answer may hold what one answer of a single query may: each entry is what
    // get_token_accounts_by_owner answers for its query. Owners with many accounts make a batch
    // too large where each of their queries alone is not.
    [[nodiscard]] Result<std::vector<Result<std::vector<KeyedParsedAccount>>>> get_token_accounts_by_owners(
        std::span<const TokenAccountsQuery> queries) const;
    [[nodiscard]] Result<TokenAmount> get_token_supply(const Pubkey& mint) const;
    // The raw supplies of up to MAX_MULTIPLE_ACCOUNTS mints read in one getMultipleAccounts
    // request. Each entry is a MintSupply: the supply of an initialised mint of a token program,
    // Missing where getTokenSupply fails for want of the account, or NotAMint for an account that
    // the node's mint reading may judge otherwise (ask getTokenSupply to be sure).
    [[nodiscard]] Result<std::vector<MintSupply>> get_multiple_mint_supplies(std::span<const Pubkey> mints) const;
    // The node's health text ("ok"); an unhealthy node answers an RPC error.
    [[nodiscard]] Result<std::string> get_health() const;
    // simulateTransaction of a wire transaction (base64) at the client's commitment, without
    // signature checks and on the node's latest blockhash, so an unsigned transaction can be
    // previewed; answers the state after it of `addresses`, which must be among its accounts.
    [[nodiscard]] Result<Simulation> simulate_transaction(std::span<const uint8_t> wire,
                                                          std::span<const Pubkey> addresses,
                                                          AccountDataBound bound = {}) const;
    // sendTransaction (base64) with preflight at the client's commitment: the signature the node
    // answered (the transaction's own when the node says it processed it already, or knows its
    // status after all), or how it failed. Only an error answer proving that the node refused the
    // transaction before forwarding it is Failed (its preflight simulation, an unknown blockhash
    // among its failures; its signature check; a transaction too large or unreadable), with the
    // reason in words for a known preflight failure (failure_reason.h), and only once the node,
    // asked once for the signature's status, knows none. Every other end is Unknown: no answer,
    // an HTTP error status whatever the body (a gateway may have forwarded it), an unreadable
    // body, any other node error ("RPC response error -32603: ..."), a refusal whose status
    // could not be read.
    [[nodiscard]] Result<Signature, SendError> send_transaction(const Transaction& transaction) const;
    // At most 256 signatures (the node's limit); one entry per signature, none where the node
    // knows no status. Read strictly: an entry without its `err`, with an `err` that is no
    // transaction error, whose deprecated `status` says otherwise, or whose `confirmationStatus`
    // and `confirmations` disagree makes the whole answer unreadable ("invalid RPC response:
    // signature status ..."), never a success.
    [[nodiscard]] Result<std::vector<std::optional<SignatureStatus>>> get_signature_statuses(
        const std::vector<Signature>& signatures, StatusSearch search = StatusSearch::Recent) const;
    // getBlockHeight at the client's commitment.
    [[nodiscard]] Result<uint64_t> get_block_height() const;

    // Sends once, then every confirm_poll_interval reads the node's block height and the
    // transaction's status, until the status satisfies the client's commitment (answers the
    // signature, or fails with the transaction's error), or the node knows no status while its
    // height is past `last_valid_block_height`, that of the transaction's blockhash
    // (CONFIRM_EXPIRED_TEXT and the heights). Every other end once the transaction may have gone
    // out is an unknown outcome (SendError): a send whose outcome send_transaction leaves unknown,
    // another signature answered, a failed or unreadable request during the wait, or a height that
    // did not move for confirm_timeout. Before the wait, only the node's refusal of the send
    // (send_transaction) is a failure.
    [[nodiscard]] Result<Signature, SendError> send_and_confirm_transaction(const Transaction& transaction,
                                                                           uint64_t last_valid_block_height) const;
    // The same wait for a transaction that went out by other hands (an aggregator's), known only
    // by its signature and blockhash: it has expired once the node, having seen the blockhash
    // valid, no longer does, or once the node's height moved MAX_BLOCKHASH_AGE blocks past the
    // wait's first while the blockhash was never valid (the node had not seen it yet at first).
    // Failed texts carry the chain's wording without a message's known reasons.
    [[nodiscard]] Result<Signature, SendError> confirm_transaction(const Signature& signature,
                                                                   const Hash& blockhash) const;
    // isBlockhashValid at "processed".
    [[nodiscard]] Result<bool> is_blockhash_valid(const Hash& blockhash) const;

private:
    // The wait after a send: `expired` reads whether the transaction can no longer land, given the
    // node's height read just before (the reason when it cannot, none while it can); `error_text`
    // words a transaction error.
    [[nodiscard]] Result<Signature, SendError> await_status(
        const Signature& signature,
        const std::function<Result<std::optional<std::string>>(uint64_t height)>& expired,
        const std::function<std::string(const nlohmann::json& err)>& error_text) const;

    ClientConfig m_config;
    std::shared_ptr<const http::Transport> m_transport;
    // Set once a request timed out, when the config asks to stop then; shared by copies.
    std::shared_ptr<std::atomic<bool>> m_timed_out;
};

// The chain's wording of a TransactionError given as JSON ("Error processing Instruction 0:
// custom program error: 0x1", "Attempt to debit an account but found no record of a prior
// credit."); unknown shapes are shown as their JSON text.
[[nodiscard]] std::string transaction_error_text(const nlohmann::json& error);
// The same for a transaction made of `message`: a failure whose reason is known
// (known_failure_reason) is said in words first, the chain's wording after it in parentheses
// ("the signer is not the mint's freeze authority (Error processing Instruction 0: custom program
// error: 0x4)").
[[nodiscard]] std::string transaction_error_text(const nlohmann::json& error, const Message& message);

// Decompresses a zstd frame; refuses output beyond `max_size` (accounts hold at most 10 MiB).
[[nodiscard]] Result<std::vector<uint8_t>> zstd_decompress(std::span<const uint8_t> frame,
                                                           size_t max_size = 10 * 1024 * 1024);

}  // namespace pelmor::solana
