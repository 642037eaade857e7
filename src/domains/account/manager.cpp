/*
 * Stands between the token-account work and the SQL functions of `db`, passing the caller's
 * connection down and a failure back up through `TRY`. What it adds is small: one owner key is
 * spread over its wallets, the filter text becomes a filter value, and an address is trimmed
 * before it is matched.
 */
#include "domains/account/manager.h"

#include "core/text.h"
#include "domains/account/db.h"
#include "domains/account/errors.h"
#include "platform/crypto/uuid.h"

namespace pelmor::account {
Status<AccountError> upsert_account_for_owner_pubkey(sqlite::Connection& connection, std::string_view owner,
                                                     const AccountUpsert& account) {
    // The wallet ids are looked up before the first write, and each wallet gets its own new UUID
    // with the same `account` values. A failure at the second of three wallets leaves the first
    // one's row written and the third untried.
    for (const std::string& wallet_id : TRY(db::find_wallet_ids(connection, owner)))
        TRY(db::upsert_account(connection, crypto::uuid_v4_text(), wallet_id, account));
    return {};
}

Result<std::vector<TokenAccountRow>, AccountError> get_accounts(sqlite::Connection& connection,
                                                               std::string_view wallet_id,
                                                               const std::optional<std::string>& filter,
                                                               const RowWindow& window,
                                                               const std::optional<std::string>& search) {
    return TRY(db::list_accounts(connection, wallet_id, db::account_filter_from_text(filter), window, search));
}

Result<std::vector<WalletAccounts>, AccountError> get_accounts_of_every_wallet(sqlite::Connection& connection,
                                                                               const RowWindow& window) {
    return TRY(db::list_accounts_of_every_wallet(connection, window));
}

Result<std::vector<WalletAccountCount>, AccountError> count_accounts_of_every_wallet(
    sqlite::Connection& connection) {
    return TRY(db::count_accounts_of_every_wallet(connection));
}

Result<AccountCounts, AccountError> get_account_counts(sqlite::Connection& connection, std::string_view wallet_id) {
    return TRY(db::count_accounts(connection, wallet_id));
}

Status<AccountError> set_account_frozen_flag(sqlite::Connection& connection, std::string_view token_account,
                                             bool is_frozen) {
    // The freeze command hands over the address as it was typed, while account creation stores the
    // base58 text of the parsed key, so white space around it would keep the two from matching.
    TRY(db::set_frozen_flag(connection, trim_unicode(token_account), is_frozen));
    return {};
}

}  // namespace pelmor::account
