/*
 * Builds the JSON answer of a status probe; keys keep their insertion order.
 */
#include "domains/sol/records.h"

namespace pelmor::sol {

nlohmann::ordered_json to_json(const RpcStatus& status) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["url"] = status.url;
    object["cluster"] = status.cluster;
    object["ok"] = status.ok;
    // Wrapping the number gives both branches one type, since nullptr converts to a JSON null.
    object["latency_ms"] = status.latency_ms ? nlohmann::ordered_json(*status.latency_ms) : nullptr;
    object["last_error"] = status.last_error ? nlohmann::ordered_json(*status.last_error) : nullptr;
    return object;
}

}  // namespace pelmor::sol
