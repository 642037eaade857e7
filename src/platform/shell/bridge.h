#pragma once
// The page's side of the shell: the script injected into the app's own top frame, and the
// envelopes that cross between it and the shell. Messages are JSON built and read with the JSON
// library only; no value is ever spliced into script text.
//
// Page -> shell: a JavaScript object {id: N, body: TEXT} posted to the "pelmor" message handler,
//                TEXT being the JSON {"cmd": NAME, "args": {...}}. The id travels outside the JSON
//                so that a body the JSON reader refuses still gets its answer.
// Shell -> page: {"kind": "answer", "id": N, "ok": true, "value": V} or
//                {"kind": "answer", "id": N, "ok": false, "error": TEXT} or
//                {"kind": "event", "event": NAME, "payload": V}, handed to the page's delivery
//                function as one string argument.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command/invoke.h"
#include "core/result.h"

// GLib's own declaration, so that callers of this header need not include GLib.
typedef struct _GVariant GVariant;

namespace pelmor::shell {

// The custom scheme and the one origin the page lives at.
inline constexpr std::string_view SCHEME = "pelmor";
inline constexpr std::string_view ORIGIN = "pelmor://localhost";
// The name of the page's message handler and of its delivery function.
inline constexpr std::string_view MESSAGE_HANDLER = "pelmor";
inline constexpr std::string_view DELIVER_FUNCTION = "__PELMOR_DELIVER__";

// The bridge script (window.__PELMOR_BRIDGE__ with invoke, listen, unlisten and emit).
[[nodiscard]] std::string_view bridge_script();

// The content security policy sent with every served file.
[[nodiscard]] std::string_view content_security_policy();

struct BridgeRequest {
    uint64_t id = 0;
    std::string cmd;
    command::Json args;
};

// The request of call `id`, or the text its promise is rejected with: the body must be a JSON
// object with a string cmd and an object (or absent/null) args.
[[nodiscard]] Result<BridgeRequest> parse_bridge_request(uint64_t id, std::string_view body);

[[nodiscard]] std::string answer_envelope(uint64_t id, const command::Answer& answer);
[[nodiscard]] std::string event_envelope(std::string_view event, const command::OrderedJson& payload);

// The delivery function's arguments, {"m": envelope}, owned. Any thread: a GVariant never changes
// once made, and copying a long answer into one is work the window's thread need not do.
[[nodiscard]] std::shared_ptr<GVariant> delivery_arguments(const std::string& envelope);

// True for a URI of the app's own origin (the scheme and host exactly, any path).
[[nodiscard]] bool is_app_uri(std::string_view uri);

// Event names: non-empty, letters, digits and "-", "/", ":", "_" only.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// "plugin:MODULE|COMMAND" split into its module and command; none for other keys.
struct PluginKey {
    std::string module;
    std::string command;
};
[[nodiscard]] std::optional<PluginKey> split_plugin_key(std::string_view key);

}  // namespace pelmor::shell
