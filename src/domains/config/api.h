#pragma once
// The configuration store's commands, as the command table calls them: `config_get` (key),
// `config_set` (key, value), `save_topology_config` (topology) and `load_topology_config`.
// The getters answer the stored JSON value or null; the setters answer null.

#include "command/command.h"

namespace pelmor::config {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec CONFIG_GET_ARGS[] = {{"key", ArgType::Text}};
inline constexpr command::ArgSpec CONFIG_SET_ARGS[] = {{"key", ArgType::Text}, {"value", ArgType::AnyJson}};
inline constexpr command::ArgSpec SAVE_TOPOLOGY_ARGS[] = {{"topology", ArgType::AnyJson}};

[[nodiscard]] command::CommandResult config_get_command(const command::Call<CONFIG_GET_ARGS>& call);
[[nodiscard]] command::CommandResult config_set_command(const command::Call<CONFIG_SET_ARGS>& call);
[[nodiscard]] command::CommandResult save_topology_config_command(const command::Call<SAVE_TOPOLOGY_ARGS>& call);
[[nodiscard]] command::CommandResult load_topology_config_command(const command::Call<command::NO_ARGS>& call);

}  // namespace pelmor::config
