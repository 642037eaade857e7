#include "platform/shell/window_state.h"

#include "platform/shell/bridge.h"

namespace pelmor::shell {

void WindowState::deliver(const std::string& envelope) const {
    if (closed || view == nullptr)
        return;
    // The envelope travels as an argument, never spliced into the script's text.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "m", g_variant_new_string(envelope.c_str()));
    std::string body = "window." + std::string(DELIVER_FUNCTION) + "(m);";
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_builder_end(&builder), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
}

}  // namespace pelmor::shell
