// Loaded into the web view's process. The front end is one document for the window's whole life:
// a page left is a tree of nodes and script objects that nothing reaches any more, but the script
// engine starts its full collections by the growth of its own heap, not by the nodes' memory, so
// left pages pile up (about 25 MiB a pass over the pages at 1,000 wallets). This gives the app's
// top frame `__PELMOR_PAGE_LEFT__()`, which the front end calls once the window is quiet after a
// move: a full collection then, about 25 ms. The engine's public call only hints that a graph was
// abandoned, which did not bring a full collection forward; its full collection is exported under
// a debugging name, looked up when the extension is loaded and used where present.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

namespace {

using Collect = void (*)(JSContextRef);
Collect full_collection = nullptr;

void page_left(WebKitFrame* frame) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context == nullptr)
        return;
    if (full_collection != nullptr)
        full_collection(context);
    else
        JSGarbageCollect(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "__PELMOR_PAGE_LEFT__", G_CALLBACK(page_left),
                                                g_object_ref(frame), g_object_unref, G_TYPE_NONE, 0);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_set_property(global, "__PELMOR_PAGE_LEFT__", function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    full_collection = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
