#pragma once
// The commands of creating and unsealing the database, as the command table calls them.

#include <filesystem>

#include "command/command.h"

namespace pelmor::auth {

// The folder of store.json for a command: the application handle's, or the data-folder setting
// when the handle names none.
[[nodiscard]] std::filesystem::path app_data_dir(const command::AppHandle& app);

// `db_init_with_encryption_key_cmd` (encryptionKey, cluster) and
// `unseal_database_with_encryption_key` (encryptionKey); both answer null.
[[nodiscard]] command::CommandResult db_init_with_encryption_key_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult unseal_database_with_encryption_key_command(const command::CommandCall& call);

}  // namespace pelmor::auth
