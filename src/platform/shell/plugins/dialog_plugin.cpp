// The dialog plugin: native open and save dialogs and message boxes, all asynchronous so the main
// loop keeps running while they are open. Every picked path joins the file-system scope.

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>

#include "platform/shell/plugins/plugin_args.h"
#include "platform/shell/plugins/plugins.h"

namespace pelmor::shell {
namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

GtkWindow* main_window() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next)
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)) && gtk_window_get_transient_for(GTK_WINDOW(item->data)) == nullptr) {
            found = GTK_WINDOW(item->data);
            break;
        }
    g_list_free(windows);
    return found;
}

#ifdef PELMOR_TEST_HOOKS
// Test builds can answer dialogs from a script: PELMOR_TEST_DIALOG_ANSWERS holds a JSON array
// whose entries answer the open, save, ask and confirm dialogs in turn (a path, null or a boolean).
std::optional<nlohmann::json> scripted_answer() {
    static size_t s_next = 0;
    const char* script = std::getenv("PELMOR_TEST_DIALOG_ANSWERS");
    if (script == nullptr)
        return std::nullopt;
    nlohmann::json answers = nlohmann::json::parse(script, nullptr, false);
    if (!answers.is_array() || s_next >= answers.size())
        return nlohmann::json(nullptr);
    return answers[s_next++];
}
#endif

struct FileRequest {
    PluginCall call;
    std::shared_ptr<FsScope> scope;
    bool multiple = false;
};

void finish_files(FileRequest& request, const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        request.scope->allow_picked(path);
    if (paths.empty())
        return request.call.answer->resolve(nullptr);
    if (!request.multiple)
        return request.call.answer->resolve(paths.front());
    request.call.answer->resolve(OrderedJson(paths));
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<FileRequest> request(static_cast<FileRequest*>(data));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
    }
    finish_files(*request, paths);
    g_object_unref(dialog);
}

Result<Unit> add_filters(GtkFileChooser* chooser, const std::string& command, const nlohmann::json& args) {
    auto filters = args.find("filters");
    if (filters == args.end() || filters->is_null())
        return Unit{};
    if (!filters->is_array())
        return invalid_arg(command, "filters", "expected an array of {name, extensions}");
    for (const auto& entry : *filters) {
        if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array())
            return invalid_arg(command, "filters", "expected an array of {name, extensions}");
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.value("name", std::string()).c_str());
        for (const auto& extension : entry["extensions"]) {
            if (!extension.is_string()) {
                g_object_unref(g_object_ref_sink(filter));
                return invalid_arg(command, "filters", "an extension is a string");
            }
            std::string pattern = "*." + extension.get<std::string>();
            gtk_file_filter_add_pattern(filter, pattern.c_str());
            std::string upper = pattern;
            for (char& c : upper)
                c = static_cast<char>(g_ascii_toupper(c));
            gtk_file_filter_add_pattern(filter, upper.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    return Unit{};
}

Result<Unit> open_file_dialog(PluginCall& call, const std::shared_ptr<FsScope>& scope) {
    bool save = call.command == "save";
    auto title = TRY(optional_text_arg(call.command, call.args, "title"));
    auto default_path = TRY(optional_text_arg(call.command, call.args, "defaultPath"));
    bool multiple = save ? false : TRY(bool_arg(call.command, call.args, "multiple", false));
    bool directory = save ? false : TRY(bool_arg(call.command, call.args, "directory", false));

#ifdef PELMOR_TEST_HOOKS
    // Tests see what the page asked for (title, proposed name, filters): one JSON line a dialog.
    if (const char* log = std::getenv("PELMOR_TEST_DIALOG_LOG"))
        std::ofstream(log, std::ios::app) << command::Json{{"command", call.command}, {"args", call.args}}.dump() << "\n";
    if (auto answer = scripted_answer()) {
        FileRequest request{std::move(call), scope, multiple};
        std::vector<std::string> paths;
        if (answer->is_string())
            paths.push_back(answer->get<std::string>());
        else if (answer->is_array())
            for (const auto& path : *answer)
                paths.push_back(path.get<std::string>());
        finish_files(request, paths);
        return Unit{};
    }
#endif

    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title ? title->c_str() : (save ? "Save" : "Open"), main_window(), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (default_path && !default_path->empty()) {
        fs::path given(*default_path);
        std::error_code error;
        if (given.is_absolute() && fs::is_directory(given, error)) {
            gtk_file_chooser_set_current_folder(chooser, given.c_str());
        } else {
            if (given.is_absolute() && given.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
            if (save)
                gtk_file_chooser_set_current_name(chooser, given.filename().c_str());
        }
    }
    if (auto filters = add_filters(chooser, call.command, call.args); !filters) {
        g_object_unref(dialog);
        return fail(filters.error());
    }
    auto* request = new FileRequest{std::move(call), scope, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), request);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return Unit{};
}

struct MessageRequest {
    PluginCall call;
    bool answers_boolean = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
    if (request->answers_boolean)
        request->call.answer->resolve(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
    else
        request->call.answer->resolve(nullptr);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

Result<Unit> open_message_dialog(PluginCall& call) {
    auto title = TRY(optional_text_arg(call.command, call.args, "title"));
    std::string message = TRY(text_arg(call.command, call.args, "message"));
    auto kind = TRY(optional_text_arg(call.command, call.args, "kind"));
    bool asks = call.command == "ask" || call.command == "confirm";

#ifdef PELMOR_TEST_HOOKS
    if (asks) {
        if (auto answer = scripted_answer()) {
            call.answer->resolve(answer->is_boolean() && answer->get<bool>());
            return Unit{};
        }
    } else if (std::getenv("PELMOR_TEST_DIALOG_ANSWERS") != nullptr) {
        call.answer->resolve(nullptr);
        return Unit{};
    }
#endif

    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind == "warning")
        type = GTK_MESSAGE_WARNING;
    else if (kind == "error")
        type = GTK_MESSAGE_ERROR;
    else if (asks)
        type = GTK_MESSAGE_QUESTION;
    GtkButtonsType buttons = call.command == "ask" ? GTK_BUTTONS_YES_NO
                                                   : (call.command == "confirm" ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK);
    // "%s" keeps a page's text from being read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               buttons, "%s", message.c_str());
    if (title)
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* request = new MessageRequest{std::move(call), asks};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
    gtk_widget_show(dialog);
    return Unit{};
}

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::shared_ptr<FsScope> scope) : m_scope(std::move(scope)) {}
    std::string_view name() const override { return "dialog"; }

    void invoke(PluginCall call) override {
        auto answer = call.answer;
        Result<Unit> started = Unit{};
        if (call.command == "open" || call.command == "save")
            started = open_file_dialog(call, m_scope);
        else if (call.command == "message" || call.command == "ask" || call.command == "confirm")
            started = open_message_dialog(call);
        else
            started = fail_text("command plugin:dialog|" + call.command + " not found");
        if (!started)
            answer->reject(started.error().message);
    }

private:
    std::shared_ptr<FsScope> m_scope;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<FsScope> scope) {
    return std::make_unique<DialogPlugin>(std::move(scope));
}

}  // namespace pelmor::shell
