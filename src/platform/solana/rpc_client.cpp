#include "platform/solana/rpc_client.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/json_reader.h"
#include "core/text.h"
#include "platform/crypto/base64.h"
#include "platform/runtime/runtime.h"
#include "platform/solana/failure_reason.h"
#include "platform/solana/instruction.h"

namespace pelmor::solana {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> s_next_request_id{1};

Failure<Error> invalid_response(std::string_view what) { return fail_text("invalid RPC response: " + std::string(what)); }

// How the text of a node's error answer begins (as opposed to a transport or HTTP failure).
constexpr std::string_view NODE_ERROR_PREFIX = "RPC response error ";

// The codes of a node's error answers to sendTransaction that prove it refused the transaction
// before forwarding it: its preflight simulation (a blockhash it does not know among its
// failures), its signature and precompile checks, and a transaction it could not take (too large,
// undecodable, a signature count or version it does not serve). Any other error may come after
// the transaction went out: a node's internal error, an unhealthy node, a gateway's own answer.
constexpr int64_t REFUSED_BEFORE_FORWARDING[] = {
    -32002,  // preflight simulation failed
    -32003,  // signature verification failed
    -32006,  // precompile verification failed
    -32013,  // signature count does not match the message
    -32015,  // transaction version not served
    -32602,  // invalid params: an undecodable, malformed or too large transaction
};
constexpr int64_t PREFLIGHT_FAILURE = -32002;

// With the message of the transaction that a refused sendTransaction carried, a failure whose
// reason is known (the preflight's `data.err`) is said in words before the node's own message.
// The text still begins with the code: it tells a node's refusal from a request without answer.
std::string rpc_error_text(const json& error, const Message* sent = nullptr) {
    std::string text(NODE_ERROR_PREFIX);
    const json& code = error.contains("code") ? error["code"] : json();
    text += code.is_number_integer() ? std::to_string(code.get<int64_t>()) : std::string("?");
    text += ": ";
    std::string message;
    if (error.contains("message") && error["message"].is_string())
        message = cut_peer_text(error["message"].get_ref<const std::string&>());
    std::optional<std::string> reason;
    if (sent != nullptr && error.contains("data") && error["data"].is_object() && error["data"].contains("err"))
        reason = known_failure_reason(error["data"]["err"], *sent);
    text += reason ? *reason + " (" + message + ")" : message;
    // A failed preflight carries the program logs; the chain client shows how many there were.
    // The logs are one text from the node, cut as a whole like the message.
    if (error.contains("data") && error["data"].is_object() && error["data"].contains("logs") &&
        error["data"]["logs"].is_array()) {
        const json& logs = error["data"]["logs"];
        text += "; " + std::to_string(logs.size()) + " log messages:\n";
        std::string lines;
        for (const auto& line : logs)
            if (line.is_string())
                lines += "  " + line.get_ref<const std::string&>() + "\n";
        text += cut_peer_text(lines);
    }
    return text;
}

Result<uint64_t> read_u64(const json& value, std::string_view what) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0))
        return invalid_response(what);
    return value.get<uint64_t>();
}

// The `value` of an answer "with context" ({"context": {...}, "value": ...}).
Result<json> context_value(json result) {
    if (!result.is_object() || !result.contains("value"))
        return invalid_response("missing value");
    return std::move(result["value"]);
}

constexpr std::string_view ZSTD_TOO_LARGE_TEXT = "zstd: data too large";

constexpr size_t base64_length(size_t bytes) { return (bytes + 2) / 3 * 4; }

// The longest base64 text of `bytes` of account data, plain or as a zstd frame (which may be a
// little longer than what it holds).
constexpr size_t account_data_text(size_t bytes) { return base64_length(ZSTD_COMPRESSBOUND(bytes)); }

Failure<Error> account_data_too_large(size_t limit) {
    return invalid_response("account data larger than " + http::size_text(limit));
}

Result<std::vector<uint8_t>> decode_account_data(const json& data, size_t limit) {
    if (!data.is_array() || data.size() != 2 || !data[0].is_string() || !data[1].is_string())
        return invalid_response("account data");
    const std::string& tag = data[1].get_ref<const std::string&>();
    const std::string& text = data[0].get_ref<const std::string&>();
    // Refused by its text before anything is decoded or inflated.
    if (text.size() > account_data_text(limit))
        return account_data_too_large(limit);
    auto raw = crypto::base64_decode(text);
    if (!raw.ok())
        return invalid_response("account data is not base64");
    if (tag == "base64") {
        if (raw.value().size() > limit)
            return account_data_too_large(limit);
        return std::move(raw).value();
    }
    if (tag == "base64+zstd") {
        auto inflated = zstd_decompress(raw.value(), limit);
        if (!inflated && inflated.error().message == ZSTD_TOO_LARGE_TEXT)
            return account_data_too_large(limit);
        return inflated;
    }
    return invalid_response("unsupported account encoding " + cut_peer_text(tag));
}

// An answer of `count` accounts within `bound`, with room for each account's other members and
// the answer's envelope.
AnswerBound accounts_answer(size_t count, AccountDataBound bound) {
    constexpr size_t ENVELOPE = 64 * 1024;
    constexpr size_t ACCOUNT = 1024;
    const size_t data = std::min(count * account_data_text(bound.each),
                                 bound.total == SIZE_MAX ? SIZE_MAX : account_data_text(bound.total));
    const size_t body = data + count * ACCOUNT + ENVELOPE;
    return AnswerBound{body, 2 * body};
}

// A page of token accounts in the node's jsonParsed shape: as many as the HTTP layer's cap
// holds (a wallet with 50,000 answers about 26 MB), and its value parses to about six times its
// text; anything denser is no such page.
constexpr AnswerBound TOKEN_ACCOUNTS_ANSWER{http::DEFAULT_MAX_BODY_BYTES,
                                            json_reader::PARSED_BYTES_PER_TEXT_BYTE * http::DEFAULT_MAX_BODY_BYTES};

Result<Pubkey> read_pubkey(const json& value, std::string_view what) {
    if (!value.is_string())
        return invalid_response(what);
    auto key = Pubkey::parse(value.get<std::string>());
    if (!key.ok())
        return invalid_response(what);
    return key.value();
}

std::string hex_u32(uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string instruction_error_text(const json& error) {
    if (error.is_string()) {
        static const std::pair<const char*, const char*> TEXTS[] = {
            {"GenericError", "generic instruction error"},
            {"InvalidArgument", "invalid program argument"},
            {"InvalidInstructionData", "invalid instruction data"},
            {"InvalidAccountData", "invalid account data for instruction"},
            {"AccountDataTooSmall", "account data too small for instruction"},
            {"InsufficientFunds", "insufficient funds for instruction"},
            {"IncorrectProgramId", "incorrect program id for instruction"},
            {"MissingRequiredSignature", "missing required signature for instruction"},
            {"AccountAlreadyInitialized", "instruction requires an uninitialized account"},
            {"UninitializedAccount", "instruction requires an initialized account"},
            {"IllegalOwner", "Provided owner is not allowed"},
        };
        const std::string name = error.get<std::string>();
        for (const auto& [key, text] : TEXTS)
            if (name == key)
                return text;
        return cut_peer_text(name);
    }
    if (error.is_object() && error.contains("Custom") && error["Custom"].is_number_integer())
        return "custom program error: " + hex_u32(error["Custom"].get<uint64_t>());
    return cut_peer_text(error.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace));
}

// "120 s", or "250 ms" for a span that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds span) {
    if (span.count() % 1000 == 0)
        return std::to_string(span.count() / 1000) + " s";
    return std::to_string(span.count()) + " ms";
}

const char* encoding_text(AccountEncoding encoding) {
    return encoding == AccountEncoding::Base64Zstd ? "base64+zstd" : "base64";
}

// One account object of getAccountInfo, getMultipleAccounts or a simulation, with at most
// `limit` bytes of data.
Result<AccountInfo> read_account(const json& value, size_t limit) {
    if (!value.is_object())
        return invalid_response("account");
    AccountInfo info;
    info.lamports = TRY(read_u64(value.value("lamports", json()), "lamports"));
    info.owner = TRY(read_pubkey(value.value("owner", json()), "owner"));
    info.data = TRY(decode_account_data(value.value("data", json()), limit));
    const json executable = value.value("executable", json(false));
    if (!executable.is_boolean())
        return invalid_response("executable");
    info.executable = executable.get<bool>();
    const json rent_epoch = value.value("rentEpoch", json(0));
    // The node writes the largest 64-bit value as a float for rent-exempt accounts, which no
    // integer reading takes: anything that is no unsigned integer reads as that largest value.
    info.rent_epoch = rent_epoch.is_number_unsigned() ? rent_epoch.get<uint64_t>() : std::numeric_limits<uint64_t>::max();
    return info;
}

// The accounts of an answer, in order (none where the entry is null), within `bound`. Each entry's
// data is let go once decoded, so the answer and its decoded data are not held twice.
Result<std::vector<std::optional<AccountInfo>>> read_account_list(json& list, AccountDataBound bound) {
    std::vector<std::optional<AccountInfo>> found;
    found.reserve(list.size());
    size_t total = 0;
    for (auto& entry : list) {
        if (entry.is_null()) {
            found.emplace_back();
            continue;
        }
        AccountInfo account = TRY(read_account(entry, bound.each));
        total += account.data.size();
        if (total > bound.total)
            return invalid_response("accounts' data larger than " + http::size_text(bound.total) + " in all");
        found.emplace_back(std::move(account));
        entry = nullptr;
    }
    return found;
}

Result<std::vector<std::optional<AccountInfo>>> read_multiple_accounts(const RpcClient& client,
                                                                       std::span<const Pubkey> accounts, json config,
                                                                       AccountDataBound bound = {}) {
    if (accounts.size() > MAX_MULTIPLE_ACCOUNTS)
        return fail_text("getMultipleAccounts takes at most " + std::to_string(MAX_MULTIPLE_ACCOUNTS) + " accounts");
    json keys = json::array();
    for (const auto& account : accounts)
        keys.push_back(account.to_base58());
    json value = TRY(context_value(TRY(client.request(
        "getMultipleAccounts", json::array({keys, std::move(config)}), accounts_answer(accounts.size(), bound)))));
    if (!value.is_array() || value.size() != accounts.size())
        return invalid_response("accounts");
    return read_account_list(value, bound);
}

// What one POST of a JSON-RPC body brought back: the HTTP status and the JSON of the body,
// discarded when it is no JSON or was not parsed (`unread` then says why).
struct PostedAnswer {
    long status = 0;
    json value;
    std::string unread;
};

// Posts `body` to the node within `bound`. With a `timed_out` flag (a client that stops after a
// time-out), nothing is sent once it is set, and a time-out sets it.
Result<PostedAnswer> post_rpc(const http::Transport& transport, const std::string& url, std::atomic<bool>* timed_out,
                              const std::string& body, AnswerBound bound) {
    if (timed_out != nullptr && timed_out->load())
        return fail_text(std::string(NOT_ASKED_AFTER_TIMEOUT_TEXT));
    auto response = transport.post_json(url, body, bound.body_bytes);
    if (!response.ok()) {
        if (timed_out != nullptr && response.error().timed_out)
            timed_out->store(true);
        return fail_text(response.error().text);
    }
    PostedAnswer answer{response.value().status, json(json::value_t::discarded), {}};
    const std::string& text = response.value().body;
    if (auto nesting = json_reader::check_nesting(text); !nesting)
        answer.unread = nesting.error().message;
    else if (json_reader::estimate_parsed_bytes(text) > bound.parsed_bytes)
        answer.unread = "answer too large";
    else
        answer.value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    return answer;
}

bool is_success_status(long status) { return status >= 200 && status < 300; }

// The failure of an answer that is not what was asked for: the HTTP status when it tells one,
// else `what` or why the body was not read.
std::string unusable_text(const PostedAnswer& answer, std::string_view what) {
    if (!is_success_status(answer.status))
        return std::string(HTTP_STATUS_PREFIX) + std::to_string(answer.status);
    return "invalid RPC response: " + std::string(answer.unread.empty() ? what : std::string_view(answer.unread));
}

Failure<Error> unusable_answer(const PostedAnswer& answer, std::string_view what) {
    return fail_text(unusable_text(answer, what));
}

// The node's error answer in an answer object, or null.
const json* error_member(const json& answer) {
    const auto found = answer.find("error");
    return found == answer.end() || found->is_null() ? nullptr : &*found;
}

// Whether a preflight failure says that the node has processed this very transaction already:
// it is on the chain, or about to be, whatever became of the answer to an earlier send of it.
bool already_processed(const json& error) {
    const auto data = error.find("data");
    return data != error.end() && data->is_object() && data->contains("err") && (*data)["err"] == "AlreadyProcessed";
}

// The text of one JSON-RPC call.
std::string call_body(const std::string& method, json params) {
    json body = {{"jsonrpc", "2.0"}, {"id", s_next_request_id.fetch_add(1)}, {"method", method}};
    if (!params.is_null())
        body["params"] = std::move(params);
    return body.dump();
}

// The `result` of one call's answer object, or the failure it carries.
Result<json> call_result(json& answer) {
    if (const json* error = error_member(answer))
        return fail_text(rpc_error_text(*error));
    if (!answer.contains("result"))
        return invalid_response("no result");
    return std::move(answer["result"]);
}

json token_accounts_params(const Pubkey& owner, const Pubkey& program_id, Commitment commitment) {
    json filter = {{"programId", program_id.to_base58()}};
    json config = {{"encoding", "jsonParsed"}, {"commitment", commitment_text(commitment)}};
    return json::array({owner.to_base58(), std::move(filter), std::move(config)});
}

// An account at `pubkey` in the node's jsonParsed shape; its parsed data is moved out of `account`.
Result<KeyedParsedAccount> read_parsed_account(std::string pubkey, json& account) {
    KeyedParsedAccount keyed;
    keyed.pubkey = std::move(pubkey);
    if (!account.contains("owner") || !account["owner"].is_string())
        return invalid_response("token account owner");
    keyed.program_owner = std::move(account["owner"].get_ref<std::string&>());
    keyed.lamports = TRY(read_u64(account.value("lamports", json()), "lamports"));
    // An account the node could not parse comes back as base64 text; leave `parsed` null.
    if (auto data = account.find("data"); data != account.end() && data->is_object() && data->contains("parsed"))
        keyed.parsed = std::move((*data)["parsed"]);
    else
        keyed.encoded = true;
    return keyed;
}

// The accounts of a getTokenAccountsByOwner result.
Result<std::vector<KeyedParsedAccount>> read_token_accounts(json result) {
    json value = TRY(context_value(std::move(result)));
    if (!value.is_array())
        return invalid_response("token accounts");
    std::vector<KeyedParsedAccount> accounts;
    accounts.reserve(value.size());
    // Each entry's parsed data is moved out of the answer, never copied: a page of accounts is
    // the largest answer the client reads.
    for (auto& entry : value) {
        if (!entry.is_object() || !entry.contains("pubkey") || !entry["pubkey"].is_string() ||
            !entry.contains("account") || !entry["account"].is_object())
            return invalid_response("token account");
        accounts.push_back(TRY(read_parsed_account(std::move(entry["pubkey"].get_ref<std::string&>()), entry["account"])));
        entry = nullptr;
    }
    return accounts;
}

// A TransactionError as the node writes it: the name of a variant without data ("AccountInUse"),
// or an object of one member, a variant's name and its data ({"InstructionError": [0, ...]}).
bool is_transaction_error(const json& err) {
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto is_name = [&](const std::string& text) {
        return !text.empty() && is_letter(text.front()) &&
               std::ranges::all_of(text, [&](char c) { return is_letter(c) || (c >= '0' && c <= '9'); });
    };
    if (err.is_string())
        return is_name(err.get_ref<const std::string&>());
    return err.is_object() && err.size() == 1 && is_name(err.begin().key());
}

// One entry of getSignatureStatuses, read strictly: a status is believed only when every member
// that tells success or failure is there and they agree, as a node writes them. Its `err` (null
// for success) must be there, and the deprecated `status` ({"Ok": null} or {"Err": err}) say the
// same when given; a `confirmationStatus` of "finalized" goes with `confirmations` null (rooted)
// and the others with a count.
Result<SignatureStatus> read_signature_status(const json& entry) {
    if (!entry.is_object())
        return invalid_response("signature status");
    SignatureStatus status;
    status.slot = TRY(read_u64(entry.value("slot", json()), "slot"));
    const auto confirmations = entry.find("confirmations");
    if (confirmations == entry.end())
        return invalid_response("signature status without confirmations");
    if (!confirmations->is_null())
        status.confirmations = TRY(read_u64(*confirmations, "confirmations"));
    const auto err = entry.find("err");
    if (err == entry.end())
        return invalid_response("signature status without err");
    if (!err->is_null() && !is_transaction_error(*err))
        return invalid_response("signature status err");
    status.err = *err;
    if (const auto outcome = entry.find("status"); outcome != entry.end() && !outcome->is_null()) {
        const bool agrees = outcome->is_object() && outcome->size() == 1 &&
                            (status.err.is_null() ? outcome->contains("Ok") && (*outcome)["Ok"].is_null()
                                                  : outcome->contains("Err") && (*outcome)["Err"] == status.err);
        if (!agrees)
            return invalid_response("signature status whose status and err disagree");
    }
    if (const auto level = entry.find("confirmationStatus"); level != entry.end() && !level->is_null()) {
        const std::string text = level->is_string() ? level->get<std::string>() : std::string();
        if (text != "processed" && text != "confirmed" && text != "finalized")
            return invalid_response("signature status confirmationStatus");
        if ((text == "finalized") != !status.confirmations)
            return invalid_response("signature status whose confirmationStatus and confirmations disagree");
        status.confirmation_status = text;
    }
    return status;
}

uint32_t read_u32_le(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t read_u64_le(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint64_t>(read_u32_le(bytes, at)) | static_cast<uint64_t>(read_u32_le(bytes, at + 4)) << 32;
}

}  // namespace

const char* commitment_text(Commitment commitment) {
    switch (commitment) {
    case Commitment::Processed: return "processed";
    case Commitment::Confirmed: return "confirmed";
    case Commitment::Finalized: return "finalized";
    }
    return "finalized";
}

bool SignatureStatus::satisfies(Commitment commitment) const {
    if (!confirmations.has_value())
        return true;  // rooted
    const std::string status = confirmation_status.value_or("");
    switch (commitment) {
    case Commitment::Processed: return true;
    case Commitment::Confirmed: return status == "confirmed" || status == "finalized";
    case Commitment::Finalized: return status == "finalized";
    }
    return false;
}

std::string transaction_error_text(const json& error) {
    if (error.is_string()) {
        static const std::pair<const char*, const char*> TEXTS[] = {
            {"AccountNotFound", "Attempt to debit an account but found no record of a prior credit."},
            {"InsufficientFundsForFee", "Insufficient funds for fee"},
            {"BlockhashNotFound", "Blockhash not found"},
            {"AlreadyProcessed", "This transaction has already been processed"},
            {"SignatureFailure", "Transaction did not pass signature verification"},
            {"AccountInUse", "Account in use"},
            {"ProgramAccountNotFound", "Attempt to load a program that does not exist"},
        };
        const std::string name = error.get<std::string>();
        for (const auto& [key, text] : TEXTS)
            if (name == key)
                return text;
        return cut_peer_text(name);
    }
    if (error.is_object() && error.contains("InstructionError") && error["InstructionError"].is_array() &&
        error["InstructionError"].size() == 2 && error["InstructionError"][0].is_number_integer())
        return "Error processing Instruction " + std::to_string(error["InstructionError"][0].get<int64_t>()) + ": " +
               instruction_error_text(error["InstructionError"][1]);
    if (error.is_object() && error.contains("InsufficientFundsForRent")) {
        const json& detail = error["InsufficientFundsForRent"];
        const json index = detail.is_object() ? detail.value("account_index", json(0)) : json(0);
        return "Transaction results in an account (" +
               cut_peer_text(index.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace)) +
               ") with insufficient funds for rent";
    }
    return cut_peer_text(error.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace));
}

std::string transaction_error_text(const json& error, const Message& message) {
    std::string text = transaction_error_text(error);
    if (auto reason = known_failure_reason(error, message))
        return *reason + " (" + text + ")";
    return text;
}

Result<std::vector<uint8_t>> zstd_decompress(std::span<const uint8_t> frame, size_t max_size) {
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context)
        return fail_text("zstd: out of memory");
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(ZSTD_DStreamOutSize());
    ZSTD_inBuffer input{frame.data(), frame.size(), 0};
    // Run until the last frame is complete (the call answers 0) and the input is used up. The
    // decoder takes in more input than it has decoded yet, so a used-up input with room left in
    // the output does not mean the end (a frame of blocks that fill the output exactly ended
    // there one call early); a call that neither reads nor writes does.
    for (;;) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        const size_t read_before = input.pos;
        const size_t remaining = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(remaining))
            return fail_text(std::string("zstd: ") + ZSTD_getErrorName(remaining));
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(output.pos));
        if (out.size() > max_size)
            return fail_text(std::string(ZSTD_TOO_LARGE_TEXT));
        if (remaining == 0 && input.pos == input.size)
            return out;
        if (input.pos == read_before && output.pos == 0)
            return fail_text("zstd: truncated frame");
    }
}

RpcClient::RpcClient(ClientConfig config)
    : RpcClient(config, std::make_shared<http::HttpClient>(http::ClientOptions{config.timeout, {}})) {}

RpcClient::RpcClient(ClientConfig config, std::shared_ptr<const http::Transport> transport)
    : m_config(std::move(config)),
      m_transport(std::move(transport)),
      m_timed_out(m_config.stop_after_timeout ? std::make_shared<std::atomic<bool>>(false) : nullptr) {}

Result<json> RpcClient::request(const std::string& method, json params, AnswerBound bound) const {
    PostedAnswer answer =
        TRY(post_rpc(*m_transport, m_config.url, m_timed_out.get(), call_body(method, std::move(params)), bound));
    if (!answer.value.is_object())
        return unusable_answer(answer, "not a JSON object");
    return call_result(answer.value);
}

Result<std::vector<Result<json>>> RpcClient::request_batch(std::span<const BatchCall> calls, AnswerBound bound) const {
    if (calls.empty())
        return std::vector<Result<json>>{};
    // The calls' ids are consecutive, so an answer's id names its call.
    const uint64_t first_id = s_next_request_id.fetch_add(calls.size());
    std::string text;
    {
        json body = json::array();
        for (size_t i = 0; i < calls.size(); ++i) {
            json call = {{"jsonrpc", "2.0"}, {"id", first_id + i}, {"method", calls[i].method}};
            if (!calls[i].params.is_null())
                call["params"] = calls[i].params;
            body.push_back(std::move(call));
        }
        text = body.dump();
    }
    PostedAnswer answer = TRY(post_rpc(*m_transport, m_config.url, m_timed_out.get(), text, bound));
    if (!answer.value.is_array()) {
        if (answer.value.is_object() && answer.value.contains("error") && !answer.value["error"].is_null())
            return fail_text(rpc_error_text(answer.value["error"]));
        return unusable_answer(answer, "not a batch answer");
    }
    // A node answers the calls of a batch in any order.
    std::vector<std::optional<Result<json>>> answered(calls.size());
    if (answer.value.size() != calls.size())
        return invalid_response("batch answer of " + std::to_string(answer.value.size()) + " answers to " +
                                std::to_string(calls.size()) + " calls");
    for (json& entry : answer.value) {
        const auto id = entry.is_object() ? entry.find("id") : entry.end();
        if (id == entry.end() || !id->is_number_unsigned() || id->get<uint64_t>() - first_id >= calls.size() ||
            answered[id->get<uint64_t>() - first_id])
            return invalid_response("batch answer without the id of a call");
        answered[id->get<uint64_t>() - first_id] = call_result(entry);
    }
    std::vector<Result<json>> results;
    results.reserve(calls.size());
    for (auto& result : answered)
        results.push_back(std::move(*result));
    return results;
}

RpcClient RpcClient::stopping_after_timeout() const {
    if (m_config.stop_after_timeout)
        return *this;
    ClientConfig config = m_config;
    config.stop_after_timeout = true;
    return RpcClient(std::move(config), m_transport);
}

Result<std::optional<AccountInfo>> RpcClient::get_account_info(const Pubkey& account, AccountEncoding encoding) const {
    json config = {{"encoding", encoding_text(encoding)}, {"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(
        TRY(request("getAccountInfo", json::array({account.to_base58(), config}), accounts_answer(1, {})))));
    if (value.is_null())
        return std::optional<AccountInfo>();
    return std::optional<AccountInfo>(TRY(read_account(value, MAX_ACCOUNT_DATA_BYTES)));
}

Result<std::vector<std::optional<AccountInfo>>> RpcClient::get_multiple_accounts(std::span<const Pubkey> accounts,
                                                                                 AccountEncoding encoding,
                                                                                 AccountDataBound bound) const {
    json config = {{"encoding", encoding_text(encoding)}, {"commitment", commitment_text(m_config.commitment)}};
    return read_multiple_accounts(*this, accounts, std::move(config), bound);
}

Result<std::vector<std::optional<KeyedParsedAccount>>> RpcClient::get_multiple_parsed_accounts(
    std::span<const Pubkey> accounts) const {
    if (accounts.size() > MAX_MULTIPLE_ACCOUNTS)
        return fail_text("getMultipleAccounts takes at most " + std::to_string(MAX_MULTIPLE_ACCOUNTS) + " accounts");
    json keys = json::array();
    for (const auto& account : accounts)
        keys.push_back(account.to_base58());
    json config = {{"encoding", "jsonParsed"}, {"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(TRY(
        request("getMultipleAccounts", json::array({keys, std::move(config)}), accounts_answer(accounts.size(), {})))));
    if (!value.is_array() || value.size() != accounts.size())
        return invalid_response("accounts");
    std::vector<std::optional<KeyedParsedAccount>> found;
    found.reserve(accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        if (value[i].is_null())
            found.emplace_back();
        else if (!value[i].is_object())
            return invalid_response("account");
        else
            found.emplace_back(TRY(read_parsed_account(keys[i].get<std::string>(), value[i])));
    }
    return found;
}

Result<std::vector<uint64_t>> RpcClient::get_multiple_balances(std::span<const Pubkey> accounts) const {
    // An empty slice of the data: the node sends the accounts' lamports and owners only.
    json config = {{"encoding", "base64"},
                   {"dataSlice", {{"offset", 0}, {"length", 0}}},
                   {"commitment", commitment_text(m_config.commitment)}};
    const auto found = TRY(read_multiple_accounts(*this, accounts, std::move(config)));
    std::vector<uint64_t> balances;
    balances.reserve(found.size());
    for (const auto& account : found)
        balances.push_back(account ? account->lamports : 0);
    return balances;
}

Result<uint64_t> RpcClient::get_balance(const Pubkey& account) const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(TRY(request("getBalance", json::array({account.to_base58(), config})))));
    return read_u64(value, "balance");
}

Result<LatestBlockhash> RpcClient::get_latest_blockhash() const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(TRY(request("getLatestBlockhash", json::array({config})))));
    if (!value.is_object() || !value.contains("blockhash") || !value["blockhash"].is_string())
        return invalid_response("blockhash");
    auto hash = Hash::parse(value["blockhash"].get<std::string>());
    if (!hash.ok())
        return invalid_response("blockhash");
    LatestBlockhash latest{hash.value(), 0};
    latest.last_valid_block_height = TRY(read_u64(value.value("lastValidBlockHeight", json()), "lastValidBlockHeight"));
    return latest;
}

Result<uint64_t> RpcClient::get_minimum_balance_for_rent_exemption(uint64_t data_length) const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    json result = TRY(request("getMinimumBalanceForRentExemption", json::array({data_length, config})));
    return read_u64(result, "rent");
}

Result<std::vector<KeyedParsedAccount>> RpcClient::get_token_accounts_by_owner(const Pubkey& owner,
                                                                              const Pubkey& program_id) const {
    return read_token_accounts(TRY(request("getTokenAccountsByOwner",
                                           token_accounts_params(owner, program_id, m_config.commitment),
                                           TOKEN_ACCOUNTS_ANSWER)));
}

Result<std::vector<Result<std::vector<KeyedParsedAccount>>>> RpcClient::get_token_accounts_by_owners(
    std::span<const TokenAccountsQuery> queries) const {
    std::vector<BatchCall> calls;
    calls.reserve(queries.size());
    for (const auto& query : queries)
        calls.push_back(BatchCall{"getTokenAccountsByOwner",
                                  token_accounts_params(query.owner, query.program_id, m_config.commitment)});
    auto answers = TRY(request_batch(calls, TOKEN_ACCOUNTS_ANSWER));
    std::vector<Result<std::vector<KeyedParsedAccount>>> accounts;
    accounts.reserve(answers.size());
    for (auto& answer : answers) {
        if (answer)
            accounts.push_back(read_token_accounts(std::move(answer).value()));
        else
            accounts.push_back(std::move(answer).take_failure());
    }
    return accounts;
}

Result<TokenAmount> RpcClient::get_token_supply(const Pubkey& mint) const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(TRY(request("getTokenSupply", json::array({mint.to_base58(), config})))));
    if (!value.is_object() || !value.contains("amount") || !value["amount"].is_string() ||
        !value.contains("decimals") || !value["decimals"].is_number_unsigned() ||
        value["decimals"].get<uint64_t>() > 255)
        return invalid_response("token amount");
    TokenAmount amount;
    amount.amount = value["amount"].get<std::string>();
    amount.decimals = static_cast<uint8_t>(value["decimals"].get<uint64_t>());
    if (value.contains("uiAmount") && value["uiAmount"].is_number())
        amount.ui_amount = value["uiAmount"].get<double>();
    if (value.contains("uiAmountString") && value["uiAmountString"].is_string())
        amount.ui_amount_string = value["uiAmountString"].get<std::string>();
    return amount;
}

std::optional<uint64_t> read_mint_supply(const AccountInfo& account) {
    // The node reads a mint as the token programs do: the 82-byte base mint (authority options
    // tagged 0 or 1, initialised), then, for a longer account, zero padding up to the 165 bytes
    // of a token account and the account-type byte 1 (mint) before the extensions. A length of
    // 355 is a multisig account.
    constexpr size_t MINT_SIZE = token::MINT_SIZE;
    // The account-type byte follows the space of a token account.
    constexpr size_t ACCOUNT_TYPE_AT = token::ACCOUNT_SIZE;
    constexpr size_t MULTISIG_SIZE = 355;
    constexpr uint8_t ACCOUNT_TYPE_MINT = 1;
    if (account.owner != spl_token_program_id() && account.owner != token_2022_program_id())
        return std::nullopt;
    const std::span<const uint8_t> data(account.data);
    if (data.size() < MINT_SIZE || data.size() == MULTISIG_SIZE)
        return std::nullopt;
    if (read_u32_le(data, 0) > 1 || read_u32_le(data, 46) > 1 || data[45] != 1)
        return std::nullopt;
    if (data.size() > MINT_SIZE) {
        if (data.size() <= ACCOUNT_TYPE_AT || data[ACCOUNT_TYPE_AT] != ACCOUNT_TYPE_MINT)
            return std::nullopt;
        for (size_t i = MINT_SIZE; i < ACCOUNT_TYPE_AT; ++i)
            if (data[i] != 0)
                return std::nullopt;
    }
    return read_u64_le(data, 36);
}

Result<std::vector<MintSupply>> RpcClient::get_multiple_mint_supplies(std::span<const Pubkey> mints) const {
    const auto accounts = TRY(get_multiple_accounts(mints));
    std::vector<MintSupply> supplies;
    supplies.reserve(accounts.size());
    for (const auto& account : accounts) {
        if (!account) {
            supplies.push_back(MintSupply{MintSupply::Kind::Missing, 0});
        } else if (auto supply = read_mint_supply(*account)) {
            // A mint read as one holds its decimals in the byte after the supply.
            supplies.push_back(MintSupply{MintSupply::Kind::Supply, *supply, account->data[44]});
        } else {
            supplies.push_back(MintSupply{MintSupply::Kind::NotAMint, 0});
        }
    }
    return supplies;
}

Result<std::string> RpcClient::get_health() const {
    json result = TRY(request("getHealth", json()));
    if (!result.is_string())
        return invalid_response("health is not a string");
    return result.get<std::string>();
}

Result<Simulation> RpcClient::simulate_transaction(std::span<const uint8_t> wire, std::span<const Pubkey> addresses,
                                                  AccountDataBound accounts_bound) const {
    json keys = json::array();
    for (const auto& address : addresses)
        keys.push_back(address.to_base58());
    // The node refuses signature checks together with a replaced blockhash; an order's
    // transaction is unsigned on our side, and its blockhash may be newer than the bank asked.
    json config = {{"encoding", "base64"},
                   {"sigVerify", false},
                   {"replaceRecentBlockhash", true},
                   {"commitment", commitment_text(m_config.commitment)},
                   {"accounts", {{"encoding", "base64"}, {"addresses", std::move(keys)}}}};
    // The accounts asked for, and the program logs of a small answer beside them.
    AnswerBound bound = accounts_answer(addresses.size(), accounts_bound);
    bound.body_bytes += SMALL_ANSWER.body_bytes;
    bound.parsed_bytes += SMALL_ANSWER.parsed_bytes;
    json value = TRY(context_value(
        TRY(request("simulateTransaction", json::array({crypto::base64_encode(wire), std::move(config)}), bound))));
    if (!value.is_object() || !value.contains("err"))
        return invalid_response("simulation");
    Simulation simulation;
    simulation.err = std::move(value["err"]);
    if (!simulation.err.is_null())
        return simulation;
    const auto found = value.find("accounts");
    if (found == value.end() || !found->is_array() || found->size() != addresses.size())
        return invalid_response("simulated accounts");
    simulation.accounts = TRY(read_account_list(*found, accounts_bound));
    return simulation;
}

Result<Signature, SendError> RpcClient::send_transaction(const Transaction& transaction) const {
    const auto unknown = [](std::string text) { return fail(SendError{SendError::Outcome::Unknown, std::move(text)}); };
    json config = {{"encoding", "base64"},
                   {"skipPreflight", false},
                   {"preflightCommitment", commitment_text(m_config.commitment)}};
    auto posted = post_rpc(*m_transport, m_config.url, m_timed_out.get(),
                           call_body("sendTransaction", json::array({transaction.to_base64(), config})), SMALL_ANSWER);
    // Without an answer the transaction may have reached the node.
    if (!posted)
        return unknown(std::move(posted).error().message);
    PostedAnswer& answer = posted.value();
    if (!answer.value.is_object())
        return unknown(unusable_text(answer, "not a JSON object"));
    const json* error = error_member(answer.value);
    // An HTTP error status comes from whatever stands in the node's stead (a gateway, a proxy),
    // which may have forwarded the transaction before it failed, whatever its body says.
    if (!is_success_status(answer.status))
        return unknown(unusable_text(answer, "") + (error != nullptr ? ": " + rpc_error_text(*error) : ""));
    if (error != nullptr) {
        std::string text = rpc_error_text(*error, &transaction.message);
        const json code = error->is_object() ? error->value("code", json()) : json();
        if (!code.is_number_integer())
            return unknown(std::move(text));
        if (code.get<int64_t>() == PREFLIGHT_FAILURE && already_processed(*error))
            return transaction.signature();
        if (std::ranges::find(REFUSED_BEFORE_FORWARDING, code.get<int64_t>()) == std::end(REFUSED_BEFORE_FORWARDING))
            return unknown(std::move(text));
        // A refusal is believed only once the node says it knows nothing of the signature: a node
        // (or whatever answers in its stead) that ran the transaction and then answered a refusal
        // would otherwise have a landed transaction called failed, and sent again.
        auto known = get_signature_statuses({transaction.signature()});
        if (!known)
            return unknown(text + "; the signature's status could not be read: " + known.error().message);
        if (known.value().front())
            return transaction.signature();
        return fail(SendError{SendError::Outcome::Failed, std::move(text)});
    }
    const auto result = answer.value.find("result");
    auto signature = result != answer.value.end() && result->is_string() ? Signature::parse(result->get<std::string>())
                                                                        : Result<Signature>(fail_text(""));
    if (!signature)
        return unknown("invalid RPC response: signature");
    return signature.value();
}

Result<std::vector<std::optional<SignatureStatus>>> RpcClient::get_signature_statuses(
    const std::vector<Signature>& signatures, StatusSearch search) const {
    json list = json::array();
    for (const auto& signature : signatures)
        list.push_back(signature.to_base58());
    json params = json::array({list});
    if (search == StatusSearch::History)
        params.push_back({{"searchTransactionHistory", true}});
    json value = TRY(context_value(TRY(request("getSignatureStatuses", std::move(params)))));
    if (!value.is_array() || value.size() != signatures.size())
        return invalid_response("signature statuses");
    std::vector<std::optional<SignatureStatus>> statuses;
    for (const auto& entry : value) {
        if (entry.is_null())
            statuses.emplace_back();
        else
            statuses.emplace_back(TRY(read_signature_status(entry)));
    }
    return statuses;
}

Result<uint64_t> RpcClient::get_block_height() const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    return read_u64(TRY(request("getBlockHeight", json::array({config}))), "block height");
}

SendError unknown_outcome(const Signature& signature, const std::string& reason) {
    return {SendError::Outcome::Unknown, std::string(OUTCOME_UNKNOWN_TEXT) + signature.to_base58() + ": " + reason +
                                              "; look it up before sending again"};
}

Result<bool> RpcClient::is_blockhash_valid(const Hash& blockhash) const {
    json config = {{"commitment", "processed"}};
    json value = TRY(context_value(TRY(request("isBlockhashValid", json::array({blockhash.to_base58(), config})))));
    if (!value.is_boolean())
        return invalid_response("blockhash validity");
    return value.get<bool>();
}

Result<Signature, SendError> RpcClient::send_and_confirm_transaction(const Transaction& transaction,
                                                                     uint64_t last_valid_block_height) const {
    if (transaction.signatures.empty())
        return fail(SendError{SendError::Outcome::Failed, "transaction is not signed"});
    const Signature signature = transaction.signature();
    auto sent = send_transaction(transaction);
    if (!sent)
        return sent.error().unknown() ? fail(unknown_outcome(signature, sent.error().message)) : fail(std::move(sent).error());
    if (!(sent.value() == signature))
        return fail(unknown_outcome(signature, "the node answered another signature, " + sent.value().to_base58()));
    const auto expired = [last_valid_block_height](uint64_t height) -> Result<std::optional<std::string>> {
        if (height <= last_valid_block_height)
            return std::optional<std::string>();
        return std::optional<std::string>("the node is at block height " + std::to_string(height) +
                                          ", past the last valid block height " +
                                          std::to_string(last_valid_block_height) + " of its blockhash");
    };
    return await_status(signature, expired, [&](const json& err) { return transaction_error_text(err, transaction.message); });
}

Result<Signature, SendError> RpcClient::confirm_transaction(const Signature& signature, const Hash& blockhash) const {
    // The node may not have seen the blockhash yet when the wait begins (it is behind the node
    // that gave it out): it expires only once the node saw it valid and then no longer, or once
    // the node's height moved past the longest a blockhash stays valid since the wait began.
    std::optional<uint64_t> first_height;
    bool seen_valid = false;
    const auto expired = [&](uint64_t height) -> Result<std::optional<std::string>> {
        if (!first_height)
            first_height = height;
        auto valid = is_blockhash_valid(blockhash);
        if (!valid)
            return fail(std::move(valid).error());
        if (valid.value()) {
            seen_valid = true;
            return std::optional<std::string>();
        }
        if (seen_valid)
            return std::optional<std::string>("its blockhash is no longer valid on the node");
        if (height > *first_height + MAX_BLOCKHASH_AGE)
            return std::optional<std::string>("its blockhash was not valid on the node during " +
                                              std::to_string(height - *first_height) + " blocks");
        return std::optional<std::string>();
    };
    return await_status(signature, expired, [](const json& err) { return transaction_error_text(err); });
}

Result<Signature, SendError> RpcClient::await_status(
    const Signature& signature, const std::function<Result<std::optional<std::string>>(uint64_t height)>& expired,
    const std::function<std::string(const json& err)>& error_text) const {
    const auto unknown = [&](const std::string& reason) { return fail(unknown_outcome(signature, reason)); };
    std::optional<uint64_t> highest;
    auto height_moved = Clock::now();
    for (;;) {
        // The height (and the expiry it tells) is read before the status: once the transaction
        // can no longer land, every block that could hold it is in the status the node gives next.
        auto height = get_block_height();
        if (!height)
            return unknown(height.error().message);
        if (!highest || height.value() > *highest) {
            highest = height.value();
            height_moved = Clock::now();
        }
        auto gone = expired(height.value());
        if (!gone)
            return unknown(gone.error().message);
        auto statuses = get_signature_statuses({signature});
        if (!statuses)
            return unknown(statuses.error().message);
        const auto& status = statuses.value().front();
        if (status && status->satisfies(m_config.commitment)) {
            if (!status->err.is_null())
                return fail(SendError{SendError::Outcome::Failed, error_text(status->err)});
            return signature;
        }
        // A status short of the commitment means it landed: only finalization is awaited then.
        if (!status && gone.value())
            return fail(SendError{SendError::Outcome::Failed,
                                  std::string(CONFIRM_EXPIRED_TEXT) + " (" + *gone.value() + ")"});
        if (Clock::now() - height_moved >= m_config.confirm_timeout)
            return unknown("no final status, and the node's block height stayed at " + std::to_string(*highest) +
                           " for " + duration_text(m_config.confirm_timeout));
        runtime::pause(m_config.confirm_poll_interval);
    }
}

}  // namespace pelmor::solana
