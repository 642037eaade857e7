#include "domains/account/manager.h"

#include <array>

#include <sodium.h>

#include "core/text.h"
#include "domains/account/db.h"
#include "session/global_session.h"

namespace pelmor::account {
namespace {

// A random (version 4) UUID in lower-case hyphenated text, the id of a new row.
std::string new_row_id() {
    // sodium_init is idempotent and thread-safe; it readies the system generator.
    static const bool s_ready = sodium_init() >= 0;
    (void)s_ready;
    std::array<uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(36);
    static constexpr char HEX[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(HEX[bytes[i] >> 4]);
        text.push_back(HEX[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

Status<AccountError> upsert_account_for_owner_pubkey(std::string_view owner, const AccountUpsert& account) {
    auto connection = TRY(session::session_connection());
    auto wallet_id = TRY(db::find_wallet_id(*connection, owner));
    if (!wallet_id)
        return {};
    TRY(db::upsert_account(*connection, new_row_id(), *wallet_id, account));
    return {};
}

Result<std::vector<TokenAccountRow>, AccountError> get_accounts(std::string_view wallet_id,
                                                               const std::optional<std::string>& filter) {
    auto connection = TRY(session::session_connection());
    return TRY(db::list_accounts(*connection, wallet_id, db::account_filter_from_text(filter)));
}

Status<AccountError> set_account_frozen_flag(std::string_view token_account, bool is_frozen) {
    auto connection = TRY(session::session_connection());
    TRY(db::set_frozen_flag(*connection, trim_unicode(token_account), is_frozen));
    return {};
}

}  // namespace pelmor::account
