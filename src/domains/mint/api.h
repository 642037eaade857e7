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
#include "domains/mint/records.h"

namespace pelmor::mint {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec MINTS_WINDOW_ARGS[] = {
    {"offset", ArgType::OptionalU32},
    {"limit", ArgType::OptionalU32},
};
inline constexpr command::ArgSpec MINT_CREATE_ARGS[] = {
    {"symbol", ArgType::Text},
    {"address", ArgType::Text},
    {"decimals", ArgType::U8},
};
inline constexpr command::ArgSpec MINT_UPDATE_ARGS[] = {
    {"id", ArgType::Text},
    {"symbol", ArgType::Text},
    {"address", ArgType::Text},
    {"decimals", ArgType::U8},
};
inline constexpr command::ArgSpec MINT_DELETE_ARGS[] = {{"id", ArgType::Text}};
inline constexpr command::ArgSpec MINT_IMPORT_ARGS[] = {{"payload", MINTS_IMPORT_ARGUMENT}};
inline constexpr command::ArgSpec CREATE_ONCHAIN_ARGS[] = {{"input", CREATE_MINT_INPUT_ARGUMENT}};
inline constexpr command::ArgSpec MINT_MORE_ARGS[] = {
    {"input", MINT_TO_EXISTING_INPUT_ARGUMENT},
    {"decimals", ArgType::OptionalU16},
};
inline constexpr command::ArgSpec SET_AUTHORITY_ARGS[] = {{"input", SET_MINT_AUTHORITY_INPUT_ARGUMENT}};
inline constexpr command::ArgSpec ONCHAIN_INFO_ARGS[] = {{"mintAddress", ArgType::Text}};

[[nodiscard]] command::CommandResult mints_load_with_supply_command(const command::Call<MINTS_WINDOW_ARGS>& call);
// `mints_load` (offset, limit): the stored list as mints_load_with_supply answers it, every supply
// null; asks the node nothing.
[[nodiscard]] command::CommandResult mints_load_command(const command::Call<MINTS_WINDOW_ARGS>& call);
[[nodiscard]] command::CommandResult mint_create_command(const command::Call<MINT_CREATE_ARGS>& call);
[[nodiscard]] command::CommandResult mint_update_command(const command::Call<MINT_UPDATE_ARGS>& call);
[[nodiscard]] command::CommandResult mint_delete_command(const command::Call<MINT_DELETE_ARGS>& call);
[[nodiscard]] command::CommandResult mint_export_json_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult mint_import_json_command(const command::Call<MINT_IMPORT_ARGS>& call);
[[nodiscard]] command::CommandResult mint_create_onchain_command(const command::Call<CREATE_ONCHAIN_ARGS>& call);
[[nodiscard]] command::CommandResult mint_mint_to_existing_command(const command::Call<MINT_MORE_ARGS>& call);
[[nodiscard]] command::CommandResult mint_set_mint_authority_command(const command::Call<SET_AUTHORITY_ARGS>& call);
[[nodiscard]] command::CommandResult mint_get_onchain_info_command(const command::Call<ONCHAIN_INFO_ARGS>& call);

}  // namespace pelmor::mint
