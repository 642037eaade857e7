#pragma once
// The box commands: argument reading and answer shaping only. Each takes the session's
// connection and answers one JSON value or the display text of its error.

#include "app/command.h"
#include "domains/box/records.h"

namespace pelmor::box {

[[nodiscard]] app::CommandResult wallet_box_list_command(const app::CommandCall& call);
[[nodiscard]] app::CommandResult wallet_box_create_command(const app::CommandCall& call);
[[nodiscard]] app::CommandResult wallet_box_save_command(const app::CommandCall& call);
[[nodiscard]] app::CommandResult wallet_box_delete_command(const app::CommandCall& call);
[[nodiscard]] app::CommandResult wallet_box_seed_phrase_command(const app::CommandCall& call);
[[nodiscard]] app::CommandResult wallet_box_stats_command(const app::CommandCall& call);

[[nodiscard]] app::OrderedJson to_json(const WalletBox& box);
[[nodiscard]] app::OrderedJson to_json(const WalletBoxStats& stats);
[[nodiscard]] app::OrderedJson to_json(const WalletBoxVault& vault);

}  // namespace pelmor::box
