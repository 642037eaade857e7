#pragma once
// The configuration store's commands, as the command table calls them: `config_get` (key),
// `config_set` (key, value), `save_topology_config` (topology) and `load_topology_config`.
// The getters answer the stored JSON value or null; the setters answer null.

#include "command/command.h"

namespace pelmor::config {

[[nodiscard]] command::CommandResult config_get_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult config_set_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult save_topology_config_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult load_topology_config_command(const command::CommandCall& call);

}  // namespace pelmor::config
