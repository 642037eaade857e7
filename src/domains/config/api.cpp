#include "domains/config/api.h"

#include "domains/config/manager.h"

namespace pelmor::config {
namespace {

command::CommandResult answer_value(Result<std::optional<nlohmann::json>> value) {
    const std::optional<nlohmann::json> stored = TRY(std::move(value));
    if (!stored)
        return command::answer_null();
    // The stored text was read into a plain json (members sorted); the answer keeps that order.
    // Copied value by value: written to text and read again, the topology's arrangement of tens
    // of thousands of nodes took a good part of its read.
    return command::OrderedJson(*stored);
}

command::CommandResult answer_status(Status<Error> status) {
    TRY(std::move(status));
    return command::answer_null();
}

}  // namespace

command::CommandResult config_get_command(const command::Call<CONFIG_GET_ARGS>& call) { return answer_value(config_get(call.args.text("key"))); }

command::CommandResult config_set_command(const command::Call<CONFIG_SET_ARGS>& call) {
    return answer_status(config_set(call.args.text("key"), call.args.json("value")));
}

command::CommandResult save_topology_config_command(const command::Call<SAVE_TOPOLOGY_ARGS>& call) {
    return answer_status(config_set(TOPOLOGY_CACHE_KEY, call.args.json("topology")));
}

command::CommandResult load_topology_config_command(const command::Call<command::NO_ARGS>&) {
    return answer_value(config_get(TOPOLOGY_CACHE_KEY));
}

}  // namespace pelmor::config
