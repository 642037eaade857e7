#pragma once
// One FIFO queue into the GTK main context (the default GLib main context): answers and events posted from any thread are
// delivered on the main thread in the order they were posted, so a command's last progress event
// always reaches the page before its answer.
//
// Create it on the main thread; `post` may be called from any thread at any time, also after
// `close`, which drops everything still queued and later posted.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pelmor::shell {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    using Message = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<MainQueue> create();

    void post(Message message);
    // Main thread only.
    void close();

private:
    MainQueue() = default;
    void drain();

    std::mutex m_mutex;
    std::deque<Message> m_messages;
    bool m_scheduled = false;
    bool m_closed = false;
};

}  // namespace pelmor::shell
