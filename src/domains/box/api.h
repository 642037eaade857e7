#pragma once
// The box commands: argument reading and answer shaping only. Each takes the session's
// connection and answers one JSON value or the display text of its error.

#include "command/command.h"
#include "domains/box/records.h"

namespace pelmor::box {

[[nodiscard]] command::CommandResult wallet_box_list_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult wallet_box_create_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult wallet_box_save_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult wallet_box_delete_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult wallet_box_seed_phrase_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult wallet_box_stats_command(const command::CommandCall& call);

[[nodiscard]] command::OrderedJson to_json(const WalletBox& box);
[[nodiscard]] command::OrderedJson to_json(const WalletBoxStats& stats);
[[nodiscard]] command::OrderedJson to_json(const WalletBoxVault& vault);

// `import_box_from_seed_cmd` (payload): answers {"box_id", "wallet_count"}.
[[nodiscard]] command::CommandResult import_box_from_seed_command(const command::CommandCall& call);

}  // namespace pelmor::box
