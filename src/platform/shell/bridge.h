#pragma once
// The page's side of the shell: the script injected into the app's own top frame, and the
// envelopes that cross between it and the shell. Messages are JSON built and read with the JSON
// library only; no value is ever spliced into script text.
//
// Page -> shell: a JavaScript object {id: N, body: TEXT} posted to the "pelmor" message handler,
//                TEXT being the JSON {"cmd": NAME, "args": {...}}. The id travels outside the JSON
//                so that a body the JSON reader refuses still gets its answer. A long body may
//                come in pieces: {id: N, piece: TEXT} for each but the last, then {id: N, body:
//                TEXT}; the body is the pieces joined.
// Shell -> page: {"kind": "answer", "id": N, "ok": true, "value": V} or
//                {"kind": "answer", "id": N, "ok": false, "error": TEXT} or
//                {"kind": "event", "event": NAME, "payload": V}, handed to the page's delivery
//                function as one string argument.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The bridge script (window.__PELMOR_BRIDGE__ with invoke, invokePieces, listen, unlisten and emit).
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

// Bodies larger than this are read off the window's thread (a stored graph of thousands of nodes
// is megabytes, and reading it there held the window, which then drew no frame and took no input,
// for a good part of a second); smaller ones are read as they come.
inline constexpr size_t LARGE_BODY_BYTES = 64 * 1024;

// The most the bodies that come in pieces may hold, together, until their last pieces.
inline constexpr size_t MAX_PIECED_BODY_BYTES = 256 * 1024 * 1024;

// The bodies that come in pieces ({id, piece} for each but the last, then {id, body}), kept
// until their last piece. Main thread only.
class BodyPieces {
public:
    explicit BodyPieces(size_t max_bytes = MAX_PIECED_BODY_BYTES) : m_max_bytes(max_bytes) {}

    void add(uint64_t id, std::string_view piece);
    // The whole body of call `id` given its last piece, or the refusal of a body that did not fit
    // in what the pieces may hold (a whole number of MiB); nothing when no piece of the call came
    // before.
    [[nodiscard]] std::optional<Result<std::string>> finish(uint64_t id, std::string_view last);
    // A new page numbers its calls from 1 again: the pieces of the old one are dropped.
    void clear() {
        m_bodies.clear();
        m_held = 0;
    }

private:
    struct Body {
        std::string text;
        bool too_large = false;
    };
    size_t m_max_bytes;
    // Bytes held over every unfinished body: a page that opened many calls and finished none
    // must not grow this process without bound.
    size_t m_held = 0;
    std::unordered_map<uint64_t, Body> m_bodies;
};

// The page's calls in the order they came, each held until its body has been read, so that a
// call read on another thread does not let the calls after it overtake it. Main thread only.
class CallOrder {
public:
    using Dispatch = std::function<void(uint64_t id, Result<BridgeRequest> request)>;

    explicit CallOrder(Dispatch dispatch) : m_dispatch(std::move(dispatch)) {}

    // The place of call `id`, behind every call that came before it.
    [[nodiscard]] uint64_t arrive(uint64_t id);
    // The read body of the call at `place`: it goes to dispatch once every call before it has
    // gone, and so do the read calls behind it.
    void read(uint64_t place, Result<BridgeRequest> request);

private:
    struct Call {
        uint64_t id = 0;
        std::optional<Result<BridgeRequest>> request;
    };
    Dispatch m_dispatch;
    std::deque<Call> m_calls;
    uint64_t m_first_place = 0;  // the place of m_calls.front()
};

// Takes the answer by value: a large one (a list of thousands of rows) is moved into the envelope
// rather than copied.
[[nodiscard]] std::string answer_envelope(uint64_t id, command::Answer answer);
[[nodiscard]] std::string event_envelope(std::string_view event, const command::OrderedJson& payload);

// The most text one call of the page's delivery function is given. The web view hands a text to
// the page in one task of the page's thread, at about 25 ms a megabyte: the stored arrangement of
// 50,000 accounts (3.2 MB) held the window for 120 ms. A longer envelope goes in pieces, each
// handed over in a task of its own, and the page joins them.
inline constexpr size_t DELIVERY_PIECE_BYTES = 256 * 1024;

// The delivery function's arguments for each piece of an envelope, in order, each {"m": piece},
// owned: pieces of at most `most` bytes, cut between characters (each is UTF-8 text, as the
// envelope is), that joined are the envelope. Any thread: a GVariant never changes once made, and
// copying a long answer into them is work the window's thread need not do.
using Delivery = std::vector<std::shared_ptr<GVariant>>;
[[nodiscard]] Delivery delivery_arguments(const std::string& envelope, size_t most = DELIVERY_PIECE_BYTES);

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
