#include "session/global_session.h"

#include <mutex>

#include "core/settings.h"
#include "core/text.h"

namespace pelmor::session {
namespace {

// Each slot comes into being empty on first use.
struct UrlSlot {
    std::mutex mutex;
    std::optional<std::string> url;
};

struct ConnectionSlot {
    std::mutex mutex;
    sqlite::SharedConnection connection;
};

UrlSlot& url_slot() {
    static UrlSlot s_slot;
    return s_slot;
}

ConnectionSlot& connection_slot() {
    static ConnectionSlot s_slot;
    return s_slot;
}

}  // namespace

Result<sqlite::SharedConnection, SessionError> session_connection() {
    ConnectionSlot& slot = connection_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.connection)
        return fail(SessionError(SessionError::Kind::NotUnsealed));
    return slot.connection;
}

std::optional<std::string> session_rpc_url() {
    UrlSlot& slot = url_slot();
    std::lock_guard lock(slot.mutex);
    return slot.url;
}

std::string session_rpc_endpoint() {
    if (auto url = session_rpc_url())
        return *std::move(url);
    return settings::rpc_devnet();
}

void set_session_connection(std::unique_ptr<sqlite::Connection> connection) {
    // The new shared handle is allocated before the lock is taken.
    sqlite::SharedConnection shared(std::move(connection));
    ConnectionSlot& slot = connection_slot();
    std::lock_guard lock(slot.mutex);
    slot.connection.swap(shared);
    // The previous handle is released here, inside the lock, closing it if it was the last.
    shared.reset();
}

void set_session_rpc_url(std::string url) {
    UrlSlot& slot = url_slot();
    std::lock_guard lock(slot.mutex);
    slot.url = std::move(url);
}

void clear_session() {
    {
        UrlSlot& slot = url_slot();
        std::lock_guard lock(slot.mutex);
        slot.url.reset();
    }
    ConnectionSlot& slot = connection_slot();
    std::lock_guard lock(slot.mutex);
    slot.connection.reset();
}

Status<Error> set_rpc_url_cmd(std::string url) {
    if (is_blank(url))
        return fail_text("RPC URL must not be empty");
    set_session_rpc_url(std::move(url));
    return {};
}

void logout() { clear_session(); }

}  // namespace pelmor::session
