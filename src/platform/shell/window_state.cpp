#include "platform/shell/window_state.h"

#include "platform/shell/bridge.h"

namespace pelmor::shell {

void WindowState::deliver(const std::string& envelope) const {
    if (closed || view == nullptr)
        return;
    // The envelope travels as an argument, never spliced into the script's text.
    deliver(delivery_arguments(envelope));
}

void WindowState::deliver(const std::shared_ptr<GVariant>& arguments) const {
    if (closed || view == nullptr)
        return;
    static const std::string BODY = "window." + std::string(DELIVER_FUNCTION) + "(m);";
    webkit_web_view_call_async_javascript_function(view, BODY.c_str(), -1, arguments.get(), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

}  // namespace pelmor::shell
