#pragma once
// The mint commands as the command table calls them.
//
// The mint list: `mints_load_with_supply` (each entry with its supply from the network; with
// `offset` and `limit` the entries of that window only, so a page can show its first screen
// before the supplies of a long list are read), `mints_load` (the same entries as stored, with
// no supply and nothing asked of the node, so that a page draws the list before any supply),
// `mint_create` (symbol, address, decimals; answers the new id), `mint_update`, `mint_delete`,
// `mint_export_json` (the mint list file's text) and `mint_import_json` (payload; answers the
// counts and the reasons of the rows not added).
//
// The chain: `mint_create_onchain` (input; progress on "mint-create-progress"),
// `mint_mint_to_existing` (input, and optionally the decimals the amount is counted in, which the
// chain then checks; progress on "mint-more-progress"), `mint_set_mint_authority`
// (input; no event) and `mint_get_onchain_info` (mintAddress; needs no database).

#include "command/command.h"

namespace pelmor::mint {

[[nodiscard]] command::CommandResult mints_load_with_supply_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mints_load_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_create_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_update_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_delete_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_export_json_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_import_json_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_create_onchain_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_mint_to_existing_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_set_mint_authority_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult mint_get_onchain_info_command(const command::CommandCall& call);

}  // namespace pelmor::mint
