// One message of the page to the shell: the envelope, the plugin key, the event name and the
// store plugin's argument table, then the answer envelope built from what was read.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shell/bridge.h"
#include "platform/shell/plugins/plugin_args.h"
#include "platform/shell/plugins/store_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto request = pelmor::shell::parse_bridge_request(1, body);
    if (!request) {
        (void)pelmor::shell::answer_envelope(1, pelmor::command::Answer{false, nullptr, request.error().message});
        return 0;
    }
    (void)pelmor::shell::is_valid_event_name(request->cmd);
    // As the shell does: the command named by the key, looked up in the plugin's table, then its
    // arguments decoded in the table's order.
    if (auto key = pelmor::shell::split_plugin_key(request->cmd)) {
        if (auto specs = pelmor::shell::StoreRegistry::arguments(key->command)) {
            auto decoded = pelmor::shell::decode_plugin_args(key->command, *specs, request->args);
            if (!decoded)
                (void)pelmor::shell::answer_envelope(1, pelmor::command::Answer{false, nullptr, decoded.error().message});
        }
    }
    (void)pelmor::shell::event_envelope("echo", pelmor::command::OrderedJson(request->args));
    return 0;
}
