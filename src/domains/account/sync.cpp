#include "domains/account/sync.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <ostream>

#include "core/text.h"
#include "platform/crypto/uuid.h"
#include "domains/account/db.h"
#include "domains/account/manager.h"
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

// "amount": an optional "+" and decimal digits only, up to 18446744073709551615; else 0.
uint64_t parse_raw_amount(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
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
    if (const json* amount = member(*token_amount, "amount"); amount != nullptr && amount->is_string())
        row.raw_balance = parse_raw_amount(amount->get_ref<const std::string&>());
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

    if (auto listed = mints.find(unicode_lower(row.mint)); listed != mints.end()) {
        row.token_symbol = listed->second.symbol;
        row.decimals = listed->second.decimals;
    } else {
        row.token_symbol = row.mint;
        row.decimals = node_decimals;
    }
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

Result<std::vector<solana::KeyedParsedAccount>, AccountError> fetch_token_accounts_by_program(
    const solana::RpcClient& client, const solana::Pubkey& owner, const solana::Pubkey& program) {
    auto accounts = client.get_token_accounts_by_owner(owner, program);
    if (!accounts)
        return fail(AccountError::internal("get_token_accounts_by_owner: " + accounts.error().message));
    return std::move(accounts).value();
}

AccountError mint_list_failure(std::string_view reason) {
    return AccountError::internal("load mints failed: " + std::string(reason));
}

Result<const MintLookup*, AccountError> MintList::lookup(sqlite::Connection& connection,
                                                         const solana::RpcClient& client) {
    if (!m_lookup) {
        auto mints = token::list_mints_with_supply(connection, client);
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
    auto key = solana::Pubkey::parse_labelled("owner", trim_unicode(owner));
    if (!key)
        return fail(AccountError::internal(key.error().message));
    const MintLookup* lookup = TRY(mints.lookup(connection, client));

    auto accounts = TRY(fetch_token_accounts_by_program(client, key.value(), solana::spl_token_program_id()));
    auto token_2022 = TRY(fetch_token_accounts_by_program(client, key.value(), solana::token_2022_program_id()));
    accounts.insert(accounts.end(), std::make_move_iterator(token_2022.begin()),
                    std::make_move_iterator(token_2022.end()));
    return read_token_account_rows(key.value(), accounts, *lookup);
}

Result<std::vector<TokenAccountRow>, AccountError> fetch_owner_token_accounts(sqlite::Connection& connection,
                                                                              const solana::RpcClient& client,
                                                                              std::string_view owner) {
    MintList mints;
    return fetch_owner_token_accounts(connection, client, owner, mints);
}

Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection, const solana::RpcClient& client,
                                                std::string_view owner, MintList& mints) {
    const auto rows = TRY(fetch_owner_token_accounts(connection, client, owner, mints));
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
        TRY(db::upsert_accounts(connection, wallet_id, upserts, crypto::uuid_v4_text));
    return {};
}

Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection, const solana::RpcClient& client,
                                                std::string_view owner) {
    MintList mints;
    return sync_wallet_accounts_to_db(connection, client, owner, mints);
}

Result<SyncSummary, AccountError> sync_all_accounts(sqlite::Connection& connection, const solana::RpcClient& client,
                                                    std::ostream& warnings) {
    const auto owners = TRY(db::list_wallet_public_keys(connection));
    // The supplies of the list are not used here: one reading serves every wallet.
    MintList mints;
    SyncSummary summary;
    for (const auto& owner : owners) {
        auto status = sync_wallet_accounts_to_db(connection, client, owner, mints);
        if (!status)
            warn("sync_wallet_accounts_to_db(wallet " + owner + ") failed: " + status.error().display(), warnings);
        // A wallet under another key scheme holds no token accounts: its warning stays, but it is
        // no wallet that failed to synchronize.
        if (!solana::Pubkey::parse(trim_unicode(owner)))
            continue;
        ++summary.wallets;
        if (!status && summary.failed++ == 0)
            summary.first_failure = status.error().display();
    }
    return summary;
}

}  // namespace pelmor::account
