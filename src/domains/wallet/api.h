#pragma once
// The wallet commands: argument reading and answer shaping only. Each takes the session's
// connection, calls the wallet manager or db, and answers one JSON value or the display text of
// a WalletError.

#include <optional>
#include <vector>

#include "command/command.h"
#include "domains/wallet/records.h"

namespace pelmor::wallet {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec WALLET_CREATE_ARGS[] = {
    {"boxId", ArgType::Text},
    {"title", ArgType::Text},
    {"description", ArgType::Text},
    {"keyScheme", ArgType::OptionalKeyScheme},
};
inline constexpr command::ArgSpec WALLET_IMPORT_ARGS[] = {
    {"boxId", ArgType::Text},
    {"title", ArgType::Text},
    {"description", ArgType::Text},
    {"base58Secret", ArgType::Text},
};
inline constexpr command::ArgSpec WATCH_ONLY_ARGS[] = {
    {"boxId", ArgType::Text},
    {"title", ArgType::Text},
    {"description", ArgType::Text},
    {"publicKey", ArgType::Text},
};
inline constexpr command::ArgSpec WALLET_SAVE_ARGS[] = {
    {"id", ArgType::Text},
    {"title", ArgType::Text},
    {"description", ArgType::Text},
};
inline constexpr command::ArgSpec WALLET_ID_ARGS[] = {{"id", ArgType::Text}};
inline constexpr command::ArgSpec BOX_ID_ARGS[] = {{"boxId", ArgType::Text}};

[[nodiscard]] command::CommandResult wallet_create_command(const command::Call<WALLET_CREATE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_import_with_secret_command(const command::Call<WALLET_IMPORT_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_create_watch_only_command(const command::Call<WATCH_ONLY_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_save_command(const command::Call<WALLET_SAVE_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_delete_command(const command::Call<WALLET_ID_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_get_vault_command(const command::Call<WALLET_ID_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_list_for_box_command(const command::Call<BOX_ID_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_list_all_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_list_with_box_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult wallet_list_with_box_and_secret_command(const command::Call<command::NO_ARGS>& call);
// `wallet_sync_all_sol_balances`: answers null once every wallet was tried.
[[nodiscard]] command::CommandResult wallet_sync_all_sol_balances_command(const command::Call<command::NO_ARGS>& call);

// The records as the page receives them, members in their declared order.
[[nodiscard]] command::OrderedJson to_json(const WalletRecord& record);
[[nodiscard]] command::OrderedJson to_json(const WalletWithBox& record);
[[nodiscard]] command::OrderedJson to_json(const WalletVault& vault);

// Adds to the answer of a command that put keys into a box the member "in_other_boxes": the
// wallets of other boxes holding the same keys (an empty list when there are none). Left out when
// they could not be read.
void add_wallets_in_other_boxes(command::OrderedJson& answer,
                                const std::optional<std::vector<WalletWithBox>>& wallets);

}  // namespace pelmor::wallet
