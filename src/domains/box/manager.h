#pragma once
// The rules of the box domain over the statements of db.h: new ids and phrases, the not-found
// rule of save and delete, and the password check before a phrase is read.
//
// Any thread may call these functions.

#include <filesystem>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/box/errors.h"
#include "domains/box/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::box {

// A new box with a fresh 12-word phrase; the box and its vault row are written together.
[[nodiscard]] Result<WalletBox, BoxError> create_box(sqlite::Connection& connection, std::string_view title,
                                                     std::string_view description);

// WalletBoxNotFound(id) when no box has the id.
[[nodiscard]] Status<BoxError> save_box(sqlite::Connection& connection, std::string_view id, std::string_view title,
                                        std::string_view description);
[[nodiscard]] Status<BoxError> delete_box(sqlite::Connection& connection, std::string_view id);

// The box's phrase once `password` has opened the database file named in the store of
// `data_dir` (a connection of its own, closed again). Fails with the check's "Unseal failure: "
// text, or "Wallet Box not found: " and the id when the box has no vault row.
[[nodiscard]] Result<WalletBoxVault, Error> read_seed_phrase(sqlite::Connection& connection,
                                                             const std::filesystem::path& data_dir,
                                                             std::string_view box_id, std::string_view password);

}  // namespace pelmor::box
