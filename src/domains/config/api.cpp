#include "domains/config/api.h"

#include "domains/config/manager.h"

namespace pelmor::config {
namespace {

app::CommandResult answer_value(Result<std::optional<nlohmann::json>> value) {
    if (!value)
        return app::command_error(value.error());
    if (!value.value())
        return app::answer_null();
    // The stored text was read into a plain json (members sorted); the answer keeps that order.
    return app::OrderedJson::parse(value.value()->dump());
}

app::CommandResult answer_status(const Status<Error>& status) {
    if (!status)
        return app::command_error(status.error());
    return app::answer_null();
}

}  // namespace

app::CommandResult config_get_cmd(const app::CommandCall& call) { return answer_value(config_get(call.args.text("key"))); }

app::CommandResult config_set_cmd(const app::CommandCall& call) {
    return answer_status(config_set(call.args.text("key"), call.args.json("value")));
}

app::CommandResult save_topology_config_cmd(const app::CommandCall& call) {
    return answer_status(config_set(TOPOLOGY_CACHE_KEY, call.args.json("topology")));
}

app::CommandResult load_topology_config_cmd(const app::CommandCall&) {
    return answer_value(config_get(TOPOLOGY_CACHE_KEY));
}

}  // namespace pelmor::config
