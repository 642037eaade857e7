/*
 * Gives the results of the db functions their meaning for callers: a row count of 0 or an absent
 * vault row becomes a not-found error that names the id, while database errors pass through.
 * Creating a box prepares both ids and the phrase before the single write.
 */
#include "domains/box/manager.h"

#include "core/text.h"
#include "domains/auth/login.h"
#include "domains/box/db.h"
#include "domains/box/errors.h"
#include "platform/crypto/uuid.h"

namespace pelmor::box {

Result<WalletBox, BoxError> create_box(sqlite::Connection& connection, std::string_view title,
                                       std::string_view description) {
    WalletBox box{crypto::uuid_v4_text(), std::string(title), std::string(description)};
    std::string vault_id = crypto::uuid_v4_text();
    crypto::SecretString phrase = generate_seed_phrase();
    // The phrase goes into the vault row and is not part of the returned box; read_seed_phrase
    // gets it back.
    TRY(db::insert_box_with_vault(connection, box, vault_id, phrase));
    return box;
}

Status<BoxError> save_box(sqlite::Connection& connection, std::string_view id, std::string_view title,
                          std::string_view description) {
    if (TRY(db::update_box(connection, id, title, description)) == 0)
        return fail(BoxError::wallet_box_not_found(shown_value(id)));
    return {};
}

Status<BoxError> delete_box(sqlite::Connection& connection, std::string_view id) {
    // Deleting is not silently repeatable: a second call with the same id matches no row and
    // fails.
    if (TRY(db::delete_box(connection, id)) == 0)
        return fail(BoxError::wallet_box_not_found(shown_value(id)));
    return {};
}

Result<WalletBoxVault, Error> read_seed_phrase(sqlite::Connection& connection, const std::filesystem::path& data_dir,
                                               std::string_view box_id, std::string_view password) {
    // Must stay ahead of the query: a wrong password then returns before the vault is read or the
    // box's existence shows.
    TRY(auth::verify_database_password(data_dir, password));
    std::optional<WalletBoxVault> vault = TRY(db::read_box_vault(connection, box_id));
    if (!vault)
        return fail(Error(BoxError::wallet_box_not_found(shown_value(box_id))));
    return std::move(*vault);
}

}  // namespace pelmor::box
