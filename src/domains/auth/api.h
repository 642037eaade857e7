#pragma once
// The commands of creating and unsealing the database, as the command table calls them.

#include <filesystem>

#include "command/command.h"

namespace pelmor::auth {

// The folder of store.json for a command: the application handle's, or the data-folder setting
// when the handle names none.
[[nodiscard]] std::filesystem::path app_data_dir(const command::AppHandle& app);

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec DB_INIT_ARGS[] = {{"encryptionKey", ArgType::Text}, {"cluster", ArgType::Text}};
inline constexpr command::ArgSpec UNSEAL_ARGS[] = {{"encryptionKey", ArgType::Text}};

// `db_init_with_encryption_key_cmd` (encryptionKey, cluster) and
// `unseal_database_with_encryption_key` (encryptionKey); both answer null.
[[nodiscard]] command::CommandResult db_init_with_encryption_key_command(const command::Call<DB_INIT_ARGS>& call);
[[nodiscard]] command::CommandResult unseal_database_with_encryption_key_command(const command::Call<UNSEAL_ARGS>& call);

}  // namespace pelmor::auth
