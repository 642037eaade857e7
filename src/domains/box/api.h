#pragma once
// The box commands: argument reading and answer shaping only. Each takes the session's
// connection and answers one JSON value or the display text of its error.

#include "command/command.h"
#include "domains/box/recovery.h"
#include "domains/box/records.h"

namespace pelmor::box {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec BOX_CREATE_ARGS[] = {{"title", ArgType::Text}, {"description", ArgType::Text}};
inline constexpr command::ArgSpec BOX_SAVE_ARGS[] = {
    {"id", ArgType::Text},
    {"title", ArgType::Text},
    {"description", ArgType::Text},
};
inline constexpr command::ArgSpec BOX_DELETE_ARGS[] = {{"id", ArgType::Text}};
inline constexpr command::ArgSpec BOX_SEED_PHRASE_ARGS[] = {{"id", ArgType::Text}, {"password", ArgType::Text}};
inline constexpr command::ArgSpec IMPORT_FROM_SEED_ARGS[] = {{"payload", SEED_RECOVER_REQUEST_ARGUMENT}};

[[nodiscard]] command::CommandResult wallet_box_list_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_box_create_command(const command::Call<BOX_CREATE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_box_save_command(const command::Call<BOX_SAVE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_box_delete_command(const command::Call<BOX_DELETE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_box_seed_phrase_command(const command::Call<BOX_SEED_PHRASE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_box_stats_command(const command::Call<command::NO_ARGS>& call);

[[nodiscard]] command::OrderedJson to_json(const WalletBox& box);
[[nodiscard]] command::OrderedJson to_json(const WalletBoxStats& stats);
[[nodiscard]] command::OrderedJson to_json(const WalletBoxVault& vault);

// `import_box_from_seed_cmd` (payload): answers {"box_id", "wallet_count"}.
[[nodiscard]] command::CommandResult import_box_from_seed_command(const command::Call<IMPORT_FROM_SEED_ARGS>& call);

}  // namespace pelmor::box
