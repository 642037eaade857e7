#include "platform/shell/window_state.h"

#include "platform/shell/bridge.h"

namespace pelmor::shell {

void WindowState::deliver(const Delivery& pieces) const {
    if (closed || view == nullptr)
        return;
    // The envelope travels as an argument, never spliced into the script's text; the page keeps
    // every piece but the last until the last comes.
    static const std::string PIECE = "window." + std::string(DELIVER_FUNCTION) + "(m, true);";
    static const std::string LAST = "window." + std::string(DELIVER_FUNCTION) + "(m);";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& body = i + 1 < pieces.size() ? PIECE : LAST;
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, pieces[i].get(), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
    }
}

}  // namespace pelmor::shell
