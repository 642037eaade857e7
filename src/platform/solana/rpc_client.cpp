#include "platform/solana/rpc_client.h"

#include <zstd.h>

#include <atomic>
#include <limits>
#include <thread>

#include "core/json_reader.h"
#include "core/text.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"

namespace pelmor::solana {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> s_next_request_id{1};

Failure<Error> invalid_response(std::string_view what) { return fail_text("invalid RPC response: " + std::string(what)); }

// How the text of a node's error answer begins (as opposed to a transport or HTTP failure).
constexpr std::string_view NODE_ERROR_PREFIX = "RPC response error ";

std::string rpc_error_text(const json& error) {
    std::string text(NODE_ERROR_PREFIX);
    const json& code = error.contains("code") ? error["code"] : json();
    text += code.is_number_integer() ? std::to_string(code.get<int64_t>()) : std::string("?");
    text += ": ";
    if (error.contains("message") && error["message"].is_string())
        text += cut_peer_text(error["message"].get_ref<const std::string&>());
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

// The longest base64 text of account data of MAX_ACCOUNT_DATA_BYTES bytes, plain or as a zstd
// frame (which may be a little longer than what it holds).
constexpr size_t MAX_ACCOUNT_DATA_TEXT = base64_length(ZSTD_COMPRESSBOUND(MAX_ACCOUNT_DATA_BYTES));

Failure<Error> account_data_too_large() {
    return invalid_response("account data larger than " + http::size_text(MAX_ACCOUNT_DATA_BYTES));
}

Result<std::vector<uint8_t>> decode_account_data(const json& data) {
    if (!data.is_array() || data.size() != 2 || !data[0].is_string() || !data[1].is_string())
        return invalid_response("account data");
    const std::string& tag = data[1].get_ref<const std::string&>();
    const std::string& text = data[0].get_ref<const std::string&>();
    // Refused by its text before anything is decoded or inflated.
    if (text.size() > MAX_ACCOUNT_DATA_TEXT)
        return account_data_too_large();
    auto raw = crypto::base64_decode(text);
    if (!raw.ok())
        return invalid_response("account data is not base64");
    if (tag == "base64") {
        if (raw.value().size() > MAX_ACCOUNT_DATA_BYTES)
            return account_data_too_large();
        return std::move(raw).value();
    }
    if (tag == "base64+zstd") {
        auto inflated = zstd_decompress(raw.value(), MAX_ACCOUNT_DATA_BYTES);
        if (!inflated && inflated.error().message == ZSTD_TOO_LARGE_TEXT)
            return account_data_too_large();
        return inflated;
    }
    return invalid_response("unsupported account encoding " + cut_peer_text(tag));
}

// A getMultipleAccounts answer of `count` accounts of at most MAX_ACCOUNT_DATA_BYTES each, with
// room for each account's other members and the answer's envelope.
AnswerBound accounts_answer(size_t count) {
    constexpr size_t ENVELOPE = 64 * 1024;
    constexpr size_t ACCOUNT = MAX_ACCOUNT_DATA_TEXT + 1024;
    const size_t body = count * ACCOUNT + ENVELOPE;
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

// One account object of getAccountInfo or getMultipleAccounts.
Result<AccountInfo> read_account(const json& value) {
    if (!value.is_object())
        return invalid_response("account");
    AccountInfo info;
    info.lamports = TRY(read_u64(value.value("lamports", json()), "lamports"));
    info.owner = TRY(read_pubkey(value.value("owner", json()), "owner"));
    info.data = TRY(decode_account_data(value.value("data", json())));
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

Result<std::vector<std::optional<AccountInfo>>> read_multiple_accounts(const RpcClient& client,
                                                                       std::span<const Pubkey> accounts, json config) {
    if (accounts.size() > MAX_MULTIPLE_ACCOUNTS)
        return fail_text("getMultipleAccounts takes at most " + std::to_string(MAX_MULTIPLE_ACCOUNTS) + " accounts");
    json keys = json::array();
    for (const auto& account : accounts)
        keys.push_back(account.to_base58());
    json value = TRY(context_value(
        TRY(client.request("getMultipleAccounts", json::array({keys, std::move(config)}), accounts_answer(accounts.size())))));
    if (!value.is_array() || value.size() != accounts.size())
        return invalid_response("accounts");
    std::vector<std::optional<AccountInfo>> found;
    found.reserve(value.size());
    for (const auto& entry : value) {
        if (entry.is_null())
            found.emplace_back();
        else
            found.emplace_back(TRY(read_account(entry)));
    }
    return found;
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
    if (m_timed_out && m_timed_out->load())
        return fail_text(std::string(NOT_ASKED_AFTER_TIMEOUT_TEXT));
    json body = {{"jsonrpc", "2.0"}, {"id", s_next_request_id.fetch_add(1)}, {"method", method}};
    if (!params.is_null())
        body["params"] = std::move(params);
    auto response = m_transport->post_json(m_config.url, body.dump(), bound.body_bytes);
    if (!response.ok()) {
        if (m_timed_out && response.error().timed_out)
            m_timed_out->store(true);
        return fail_text(response.error().text);
    }
    const std::string& text = response.value().body;
    const auto readable = [&]() -> Status<Error> {
        TRY(json_reader::check_nesting(text));
        if (json_reader::estimate_parsed_bytes(text) > bound.parsed_bytes)
            return fail_text("answer too large");
        return {};
    }();
    json answer = readable ? json::parse(text, nullptr, /*allow_exceptions=*/false) : json(json::value_t::discarded);
    if (answer.is_discarded() || !answer.is_object()) {
        if (response.value().status < 200 || response.value().status >= 300)
            return fail_text("HTTP status " + std::to_string(response.value().status));
        return invalid_response(readable ? "not a JSON object" : readable.error().message);
    }
    if (answer.contains("error") && !answer["error"].is_null())
        return fail_text(rpc_error_text(answer["error"]));
    if (!answer.contains("result"))
        return invalid_response("no result");
    return std::move(answer["result"]);
}

Result<std::optional<AccountInfo>> RpcClient::get_account_info(const Pubkey& account, AccountEncoding encoding) const {
    json config = {{"encoding", encoding_text(encoding)}, {"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(TRY(request("getAccountInfo", json::array({account.to_base58(), config}), accounts_answer(1)))));
    if (value.is_null())
        return std::optional<AccountInfo>();
    return std::optional<AccountInfo>(TRY(read_account(value)));
}

Result<std::vector<std::optional<AccountInfo>>> RpcClient::get_multiple_accounts(std::span<const Pubkey> accounts,
                                                                                 AccountEncoding encoding) const {
    json config = {{"encoding", encoding_text(encoding)}, {"commitment", commitment_text(m_config.commitment)}};
    return read_multiple_accounts(*this, accounts, std::move(config));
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

Result<LatestBlockhash> RpcClient::get_latest_blockhash_with_context() const {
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

Result<Hash> RpcClient::get_latest_blockhash() const {
    LatestBlockhash latest = TRY(get_latest_blockhash_with_context());
    return latest.blockhash;
}

Result<uint64_t> RpcClient::get_minimum_balance_for_rent_exemption(uint64_t data_length) const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    json result = TRY(request("getMinimumBalanceForRentExemption", json::array({data_length, config})));
    return read_u64(result, "rent");
}

Result<std::vector<KeyedParsedAccount>> RpcClient::get_token_accounts_by_owner(const Pubkey& owner,
                                                                              const Pubkey& program_id) const {
    json filter = {{"programId", program_id.to_base58()}};
    json config = {{"encoding", "jsonParsed"}, {"commitment", commitment_text(m_config.commitment)}};
    json value = TRY(context_value(
        TRY(request("getTokenAccountsByOwner", json::array({owner.to_base58(), filter, config}), TOKEN_ACCOUNTS_ANSWER))));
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
        json& account = entry["account"];
        KeyedParsedAccount keyed;
        keyed.pubkey = std::move(entry["pubkey"].get_ref<std::string&>());
        if (!account.contains("owner") || !account["owner"].is_string())
            return invalid_response("token account owner");
        keyed.program_owner = std::move(account["owner"].get_ref<std::string&>());
        keyed.lamports = TRY(read_u64(account.value("lamports", json()), "lamports"));
        // An account the node could not parse comes back as base64 text; leave `parsed` null.
        if (auto data = account.find("data"); data != account.end() && data->is_object() && data->contains("parsed"))
            keyed.parsed = std::move((*data)["parsed"]);
        else
            keyed.encoded = true;
        accounts.push_back(std::move(keyed));
        entry = nullptr;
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
            supplies.push_back(MintSupply{MintSupply::Kind::Supply, *supply});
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

Result<Simulation> RpcClient::simulate_transaction(std::span<const uint8_t> wire,
                                                  std::span<const Pubkey> addresses) const {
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
    AnswerBound bound = accounts_answer(addresses.size());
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
    const json& accounts = *found;
    simulation.accounts.reserve(accounts.size());
    for (const auto& entry : accounts) {
        if (entry.is_null())
            simulation.accounts.emplace_back();
        else
            simulation.accounts.emplace_back(TRY(read_account(entry)));
    }
    return simulation;
}

Result<Signature> RpcClient::send_transaction(const Transaction& transaction) const {
    json config = {{"encoding", "base64"},
                   {"skipPreflight", false},
                   {"preflightCommitment", commitment_text(m_config.commitment)}};
    json result = TRY(request("sendTransaction", json::array({transaction.to_base64(), config})));
    if (!result.is_string())
        return invalid_response("signature");
    auto signature = Signature::parse(result.get<std::string>());
    if (!signature.ok())
        return invalid_response("signature");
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
        if (entry.is_null()) {
            statuses.emplace_back();
            continue;
        }
        if (!entry.is_object())
            return invalid_response("signature status");
        SignatureStatus status;
        status.slot = TRY(read_u64(entry.value("slot", json()), "slot"));
        const json confirmations = entry.value("confirmations", json());
        if (!confirmations.is_null())
            status.confirmations = TRY(read_u64(confirmations, "confirmations"));
        status.err = entry.value("err", json());
        const json confirmation_status = entry.value("confirmationStatus", json());
        if (confirmation_status.is_string())
            status.confirmation_status = confirmation_status.get<std::string>();
        statuses.emplace_back(std::move(status));
    }
    return statuses;
}

Result<bool> RpcClient::is_blockhash_valid(const Hash& blockhash, Commitment commitment) const {
    json config = {{"commitment", commitment_text(commitment)}};
    json value = TRY(context_value(TRY(request("isBlockhashValid", json::array({blockhash.to_base58(), config})))));
    if (!value.is_boolean())
        return invalid_response("blockhash validity");
    return value.get<bool>();
}

Result<uint64_t> RpcClient::get_block_height() const {
    json config = {{"commitment", commitment_text(m_config.commitment)}};
    return read_u64(TRY(request("getBlockHeight", json::array({config}))), "block height");
}

Result<Signature, SendError> RpcClient::send_and_confirm_transaction(const Transaction& transaction,
                                                                     uint64_t last_valid_block_height) const {
    const auto failed = [](std::string text) { return fail(SendError{SendError::Outcome::Failed, std::move(text)}); };
    if (transaction.signatures.empty())
        return failed("transaction is not signed");
    const Signature signature = transaction.signature();
    const auto unknown = [&signature](const std::string& reason) {
        return fail(SendError{SendError::Outcome::Unknown, std::string(OUTCOME_UNKNOWN_TEXT) + signature.to_base58() +
                                                               ": " + reason + "; look it up before sending again"});
    };

    auto sent = send_transaction(transaction);
    // The node's error answer (a failed preflight, a refused transaction) means it took nothing;
    // without an answer the transaction may have reached it.
    if (!sent)
        return sent.error().message.starts_with(NODE_ERROR_PREFIX) ? failed(sent.error().message)
                                                                   : unknown(sent.error().message);
    if (!(sent.value() == signature))
        return unknown("the node answered another signature, " + sent.value().to_base58());

    std::optional<uint64_t> highest;
    auto height_moved = Clock::now();
    for (;;) {
        // The height is read before the status: when it is already past the last valid height,
        // every block that could hold the transaction is in the status the node gives next.
        auto height = get_block_height();
        if (!height)
            return unknown(height.error().message);
        if (!highest || height.value() > *highest) {
            highest = height.value();
            height_moved = Clock::now();
        }
        auto statuses = get_signature_statuses({signature});
        if (!statuses)
            return unknown(statuses.error().message);
        const auto& status = statuses.value().front();
        if (status && status->satisfies(m_config.commitment)) {
            if (!status->err.is_null())
                return failed(transaction_error_text(status->err));
            return signature;
        }
        // A status short of the commitment means it landed: only finalization is awaited then.
        if (!status && height.value() > last_valid_block_height)
            return failed(std::string(CONFIRM_EXPIRED_TEXT) + " (the node is at block height " +
                          std::to_string(height.value()) + ", past the last valid block height " +
                          std::to_string(last_valid_block_height) + " of its blockhash)");
        if (Clock::now() - height_moved >= m_config.confirm_timeout)
            return unknown("no final status, and the node's block height stayed at " + std::to_string(*highest) +
                           " for " + duration_text(m_config.confirm_timeout));
        std::this_thread::sleep_for(m_config.confirm_poll_interval);
    }
}

}  // namespace pelmor::solana
