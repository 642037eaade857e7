#include "domains/account/sync.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <functional>
#include <optional>
#include <ostream>
#include <span>

#include "core/raw_amount.h"
#include "core/text.h"
#include "domains/account/errors.h"
#include "platform/crypto/uuid.h"
#include "domains/account/db.h"
#include "domains/account/manager.h"
#include "domains/token/db.h"
#include "platform/solana/instruction.h"
#include "core/warning.h"

namespace pelmor::account {
namespace {

using nlohmann::json;

// A locale whose character classes know all of Unicode, independent of the process's locale.
locale_t unicode_ctype() {
    static const locale_t s_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return s_locale;
}

const json* member(const json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The account's address and mint must be keys and its owner the wallet: the texts come from the
// node and are stored and shown as addresses, so anything else (an endless text, markup, a link)
// fails the owner's reading before a row is written.
Status<AccountError> check_keys(const solana::KeyedParsedAccount& account, const json& info, std::string_view mint,
                                std::string_view owner) {
    if (auto address = solana::Pubkey::parse_labelled("token account address", account.pubkey); !address)
        return fail(AccountError::internal(address.error().message));
    if (auto key = solana::Pubkey::parse_labelled("token account mint", mint); !key)
        return fail(AccountError::internal(key.error().message));
    const json* account_owner = member(info, "owner");
    if (account_owner == nullptr || !account_owner->is_string())
        return fail(AccountError::internal("missing owner in token account"));
    // Base58 writes a key one way only, so comparing the texts compares the keys.
    const auto& owner_text = account_owner->get_ref<const std::string&>();
    if (owner_text != owner)
        return fail(AccountError::internal("token account `" + account.pubkey + "`: owner " +
                                           shown_value(owner_text, Quote::Backtick) + " is not the wallet"));
    return {};
}

// The account's balance: "amount", the raw units as the node writes them (decimal digits that fit
// 64 bits). Anything else is no balance, and writing 0 for it would overwrite the real one.
Result<uint64_t, AccountError> read_raw_balance(const solana::KeyedParsedAccount& account, const json& token_amount) {
    const json* amount = member(token_amount, "amount");
    const std::optional<uint64_t> raw =
        amount != nullptr && amount->is_string() ? parse_raw_amount(amount->get_ref<const std::string&>()) : std::nullopt;
    if (!raw) {
        const std::string shown = amount == nullptr ? std::string("missing")
                                  : amount->is_string()
                                      ? shown_value(amount->get_ref<const std::string&>(), Quote::Backtick)
                                      : std::string("not a text");
        return fail(AccountError::internal("token account `" + account.pubkey + "`: tokenAmount.amount " + shown +
                                           " is no whole number of raw units"));
    }
    return *raw;
}

Result<TokenAccountRow, AccountError> read_one(const solana::KeyedParsedAccount& account, std::string_view owner,
                                               const MintLookup& mints) {
    const json* info = member(account.parsed, "info");
    if (info == nullptr || !info->is_object())
        return fail(AccountError::internal("missing info in parsed token account"));
    const json* mint = member(*info, "mint");
    if (mint == nullptr || !mint->is_string())
        return fail(AccountError::internal("missing mint in token account"));
    // A tokenAmount that is no object has no balance to read: writing 0 would overwrite the real one.
    const json* token_amount = member(*info, "tokenAmount");
    if (token_amount == nullptr || !token_amount->is_object())
        return fail(AccountError::internal("missing tokenAmount"));

    TRY(check_keys(account, *info, mint->get_ref<const std::string&>(), owner));

    TokenAccountRow row;
    row.owner = std::string(owner);
    row.address = account.pubkey;
    row.mint = mint->get<std::string>();
    if (const json* ui_amount = member(*token_amount, "uiAmount"); ui_amount != nullptr && ui_amount->is_number())
        row.balance = ui_amount->get<double>();
    row.raw_balance = TRY(read_raw_balance(account, *token_amount));
    uint8_t node_decimals = 0;
    if (const json* decimals = member(*token_amount, "decimals"); decimals != nullptr) {
        if (decimals->is_number_unsigned())
            node_decimals = static_cast<uint8_t>(decimals->get<uint64_t>() & 0xFF);
        else if (decimals->is_number_integer() && decimals->get<int64_t>() >= 0)
            node_decimals = static_cast<uint8_t>(decimals->get<int64_t>() & 0xFF);
    }
    std::string state = "initialized";
    if (const json* state_value = member(*info, "state"); state_value != nullptr && state_value->is_string())
        state = state_value->get<std::string>();
    row.is_frozen = equals_ignoring_ascii_case(state, "frozen");
    row.program = account.program_owner == solana::TOKEN_2022_PROGRAM_ADDRESS ? "2022" : "classic";

    // The balance is counted in the chain's decimals: a list entry typed with other decimals
    // names the token, but would show its balance a power of ten off.
    row.decimals = node_decimals;
    if (auto listed = mints.find(unicode_lower(row.mint)); listed != mints.end())
        row.token_symbol = listed->second.symbol;
    else
        row.token_symbol = row.mint;
    return row;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicode_ctype();
    for (size_t i = 0; i < text.size();) {
        const auto [code_point, length] = decode_utf8(text.substr(i));
        if (length == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (code_point < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(code_point)));
        } else {
            const auto lowered = locale != static_cast<locale_t>(nullptr)
                                     ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code_point), locale))
                                     : code_point;
            append_utf8(out, lowered);
        }
        i += length;
    }
    return out;
}

MintLookup build_mint_lookup(const std::vector<token::MintWithSupply>& mints) {
    MintLookup lookup;
    for (const auto& mint : mints)
        lookup[unicode_lower(mint.address)] = ListedMint{mint.symbol, mint.decimals};
    return lookup;
}

Result<TokenAccountRow, AccountError> read_token_account_row(const solana::Pubkey& owner,
                                                          const solana::KeyedParsedAccount& account,
                                                          const MintLookup& mints) {
    return read_one(account, owner.to_base58(), mints);
}

Result<std::vector<TokenAccountRow>, AccountError> read_token_account_rows(
    const solana::Pubkey& owner, const std::vector<solana::KeyedParsedAccount>& accounts, const MintLookup& mints) {
    const std::string owner_text = owner.to_base58();
    std::vector<TokenAccountRow> rows;
    for (const auto& account : accounts) {
        // The node answers encoded data for an account it cannot parse; such accounts are left out.
        // Parsed data that is null is malformed and fails the reading like any other.
        if (account.encoded)
            continue;
        rows.push_back(TRY(read_one(account, owner_text, mints)));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TokenAccountRow& a, const TokenAccountRow& b) {
        return unicode_lower(a.token_symbol) < unicode_lower(b.token_symbol);
    });
    return rows;
}

namespace {

AccountError token_accounts_failure(const Error& error) {
    return AccountError::internal(std::string(TOKEN_ACCOUNTS_PREFIX) + error.message);
}

using OwnerAccounts = Result<std::vector<solana::KeyedParsedAccount>, AccountError>;

OwnerAccounts joined_accounts(std::vector<solana::KeyedParsedAccount> accounts,
                              std::vector<solana::KeyedParsedAccount> token_2022) {
    accounts.insert(accounts.end(), std::make_move_iterator(token_2022.begin()),
                    std::make_move_iterator(token_2022.end()));
    return accounts;
}

// The owner's accounts under SPL Token, then Token-2022, each asked on its own; the first
// failure ends the reading.
OwnerAccounts read_owner_accounts(const solana::RpcClient& client, const solana::Pubkey& owner) {
    auto accounts = TRY(fetch_token_accounts_by_program(client, owner, solana::spl_token_program_id()));
    auto token_2022 = TRY(fetch_token_accounts_by_program(client, owner, solana::token_2022_program_id()));
    return joined_accounts(std::move(accounts), std::move(token_2022));
}

// What read_owner_accounts answers for each of `owners`, asked in one batch of both token
// programs for each owner. Where the node answers the batch, each answer (an error included) is
// the owner's as it would be alone. A batch the node does not answer is asked owner by owner, so
// each owner gets the answer, and its wallet the warning, that the one-owner reading gives; but
// once the client has stopped after a time-out, each owner of the batch gets its failure.
std::vector<OwnerAccounts> read_accounts_of_owners(const solana::RpcClient& client,
                                                   std::span<const solana::Pubkey> owners) {
    std::vector<solana::TokenAccountsQuery> queries;
    queries.reserve(2 * owners.size());
    for (const auto& owner : owners) {
        queries.push_back({owner, solana::spl_token_program_id()});
        queries.push_back({owner, solana::token_2022_program_id()});
    }
    auto batch = client.get_token_accounts_by_owners(queries);
    std::vector<OwnerAccounts> read;
    read.reserve(owners.size());
    for (size_t i = 0; i < owners.size(); ++i) {
        if (!batch) {
            if (client.stopped_after_timeout())
                read.push_back(fail(token_accounts_failure(batch.error())));
            else
                read.push_back(read_owner_accounts(client, owners[i]));
            continue;
        }
        auto& classic = batch.value()[2 * i];
        auto& token_2022 = batch.value()[2 * i + 1];
        if (!classic)
            read.push_back(fail(token_accounts_failure(classic.error())));
        else if (!token_2022)
            read.push_back(fail(token_accounts_failure(token_2022.error())));
        else
            read.push_back(joined_accounts(std::move(classic).value(), std::move(token_2022).value()));
    }
    return read;
}

using AccountsReader = std::function<OwnerAccounts(const solana::Pubkey& owner)>;

// The rows of `owner` (trimmed before parsing) from the accounts `read` gives for its key, once
// the key has parsed and the mint list is there.
Result<std::vector<TokenAccountRow>, AccountError> owner_rows(sqlite::Connection& connection, std::string_view owner,
                                                              MintList& mints, const AccountsReader& read) {
    auto key = solana::Pubkey::parse_labelled("owner", trim_unicode(owner));
    if (!key)
        return fail(AccountError::internal(key.error().message));
    const MintLookup* lookup = TRY(mints.lookup(connection));
    const auto accounts = TRY(read(key.value()));
    return read_token_account_rows(key.value(), accounts, *lookup);
}

}  // namespace

Result<std::vector<solana::KeyedParsedAccount>, AccountError> fetch_token_accounts_by_program(
    const solana::RpcClient& client, const solana::Pubkey& owner, const solana::Pubkey& program) {
    auto accounts = client.get_token_accounts_by_owner(owner, program);
    if (!accounts)
        return fail(token_accounts_failure(accounts.error()));
    return std::move(accounts).value();
}

Status<AccountError> write_owner_rows(sqlite::Connection& connection, std::string_view owner,
                                      const std::vector<TokenAccountRow>& rows) {
    if (rows.empty())
        return {};
    std::vector<AccountUpsert> upserts;
    upserts.reserve(rows.size());
    for (const auto& row : rows) {
        upserts.push_back(AccountUpsert{.ata_address = row.address,
                                        .mint_address = row.mint,
                                        .program = row.program,
                                        .raw_balance = row.raw_balance,
                                        .decimals = row.decimals,
                                        .is_frozen = row.is_frozen,
                                        .origin = std::string(ORIGIN_TRANSFER_SYNC)});
    }
    // Rows of an owner that is no wallet of the database are not written. A key held by wallets of
    // several boxes gets its rows under each of them, so that every copy shows the key's accounts.
    for (const std::string& wallet_id : TRY(db::find_wallet_ids(connection, owner)))
        TRY(db::upsert_changed_accounts(connection, wallet_id, upserts, crypto::uuid_v4_text));
    return {};
}

AccountError mint_list_failure(std::string_view reason) {
    return AccountError::internal(std::string(LOAD_MINTS_PREFIX) + std::string(reason));
}

Result<const MintLookup*, AccountError> MintList::lookup(sqlite::Connection& connection) {
    if (!m_lookup) {
        auto mints = token::db::list_mints(connection);
        if (!mints)
            return fail(mint_list_failure(mints.error().display()));
        m_lookup = build_mint_lookup(mints.value());
    }
    return &*m_lookup;
}

Result<std::vector<TokenAccountRow>, AccountError> fetch_owner_token_accounts(sqlite::Connection& connection,
                                                                              const solana::RpcClient& client,
                                                                              std::string_view owner,
                                                                              MintList& mints) {
    return owner_rows(connection, owner, mints,
                      [&client](const solana::Pubkey& key) { return read_owner_accounts(client, key); });
}

Result<std::vector<TokenAccountRow>, AccountError> fetch_owner_token_accounts(sqlite::Connection& connection,
                                                                              const solana::RpcClient& client,
                                                                              std::string_view owner) {
    MintList mints;
    return fetch_owner_token_accounts(connection, client, owner, mints);
}

Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection, const solana::RpcClient& client,
                                                std::string_view owner, MintList& mints) {
    return write_owner_rows(connection, owner, TRY(fetch_owner_token_accounts(connection, client, owner, mints)));
}

Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection, const solana::RpcClient& client,
                                                std::string_view owner) {
    MintList mints;
    return sync_wallet_accounts_to_db(connection, client, owner, mints);
}

Result<SyncSummary, AccountError> sync_all_accounts(sqlite::Connection& connection, const solana::RpcClient& node,
                                                    std::ostream& warnings) {
    const auto owners = TRY(db::list_wallet_public_keys(connection));
    // A node that does not answer would cost the whole time-out for every batch of wallets.
    const solana::RpcClient client = node.stopping_after_timeout();
    // One reading of the list serves every wallet.
    MintList mints;
    SyncSummary summary;
    for (size_t start = 0; start < owners.size(); start += WALLETS_PER_ACCOUNT_BATCH) {
        const std::span<const std::string> batch =
            std::span(owners).subspan(start, std::min(WALLETS_PER_ACCOUNT_BATCH, owners.size() - start));
        // The batch's accounts are read before its first wallet is written, then each wallet
        // goes on in turn as it would alone.
        std::vector<solana::Pubkey> keys;
        std::vector<std::optional<size_t>> key_of(batch.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            if (auto key = solana::Pubkey::parse(trim_unicode(batch[i]))) {
                key_of[i] = keys.size();
                keys.push_back(key.value());
            }
        }
        auto read = read_accounts_of_owners(client, keys);
        for (size_t i = 0; i < batch.size(); ++i) {
            const std::string& owner = batch[i];
            const auto read_of_owner = [&](const solana::Pubkey& key) {
                return key_of[i] ? std::move(read[*key_of[i]]) : read_owner_accounts(client, key);
            };
            auto rows = owner_rows(connection, owner, mints, read_of_owner);
            const Status<AccountError> status =
                rows ? write_owner_rows(connection, owner, rows.value()) : Status<AccountError>(std::move(rows).take_failure());
            if (!status)
                warn("sync_wallet_accounts_to_db(wallet " + owner + ") failed: " + status.error().display(), warnings);
            // A wallet under another key scheme holds no token accounts: its warning stays, but it
            // is no wallet that failed to synchronize.
            if (!key_of[i])
                continue;
            ++summary.wallets;
            if (!status && summary.failed++ == 0)
                summary.first_failure = status.error().display();
        }
    }
    return summary;
}

}  // namespace pelmor::account
