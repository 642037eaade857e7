#include "platform/shell/main_queue.h"

#include <glib.h>

#include <exception>

#include "core/warning.h"
#include "platform/shell/gobject.h"

namespace pelmor::shell {

std::shared_ptr<MainQueue> MainQueue::create() { return std::shared_ptr<MainQueue>(new MainQueue()); }

void MainQueue::post(Message message) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_messages.push_back(std::move(message));
        if (m_scheduled)
            return;
        m_scheduled = true;
    }
    // One pending drain at a time: GLib does not promise the order of separate idle sources, the
    // deque does. An attached idle source rather than g_main_context_invoke, which would drain
    // right here when called on the main thread and so reenter a drain in progress.
    auto* self = new std::shared_ptr<MainQueue>(shared_from_this());
    GBoxedPtr<GSource, g_source_unref> source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
            return G_SOURCE_REMOVE;
        },
        self, [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
    g_source_attach(source.get(), g_main_context_default());
}

void MainQueue::drain() {
    std::deque<Message> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_messages);
        m_scheduled = false;
    }
    for (Message& message : batch) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
        }
        // Inside GLib's idle callback: a message that throws is reported and the others still
        // run, rather than the exception unwinding through the main loop.
        try {
            message();
        } catch (const std::exception& e) {
            warn(std::string("a main-thread message failed: ") + e.what());
        } catch (...) {
            warn("a main-thread message failed");
        }
    }
}

void MainQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_messages.clear();
}

}  // namespace pelmor::shell
