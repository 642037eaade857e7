// The dialog plugin: native open and save dialogs and message boxes, all asynchronous so the main
// loop keeps running while they are open. Every picked path joins the file-system scope.

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>

#include "platform/shell/gobject.h"
#include "platform/shell/plugins/plugins.h"

namespace pelmor::shell {
namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

using enum PluginArg;

// The handlers below read their arguments by these same names, so renaming one means changing both
// places.
constexpr PluginArgSpec OPEN_ARGS[] = {
    {"title", OptionalText}, {"defaultPath", OptionalText}, {"multiple", OptionalFlag},
    {"directory", OptionalFlag}, {"filters", FileFilters}};
constexpr PluginArgSpec SAVE_ARGS[] = {{"title", OptionalText}, {"defaultPath", OptionalText}, {"filters", FileFilters}};
// Shared by message, ask and confirm, which differ in their buttons and in the form of their
// answer.
constexpr PluginArgSpec MESSAGE_ARGS[] = {{"title", OptionalText}, {"message", Text}, {"kind", OptionalText}};

enum class FileDialog { Open, Save };
// The buttons of a message box; the message box alone answers null, the others a boolean.
enum class MessageButtons { Ok, YesNo, OkCancel };

// Frees the list cells and the strings in them, since gtk_file_chooser_get_filenames gives both to
// the caller. It is a function of one argument so that it can serve as the deleter of a GBoxedPtr.
void free_path_list(GSList* paths) { g_slist_free_full(paths, g_free); }

// Picks the parent for a new dialog: the first visible toplevel that is not itself transient for
// another window, which passes over dialogs already open above the main window. Null means that
// the dialog opens without a parent.
GtkWindow* main_window() {
    // Only the list cells belong to the caller; the windows in it stay owned by GTK.
    GBoxedPtr<GList, g_list_free> windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item != nullptr; item = item->next)
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)) && gtk_window_get_transient_for(GTK_WINDOW(item->data)) == nullptr)
            return GTK_WINDOW(item->data);
    return nullptr;
}

#ifdef PELMOR_TEST_HOOKS
// Test builds can answer dialogs from a script: PELMOR_TEST_DIALOG_ANSWERS holds a JSON array
// whose entries answer the open, save, ask and confirm dialogs in turn (a path, null or a boolean).
std::optional<nlohmann::json> scripted_answer() {
    // Lives as long as the process, so successive dialogs take successive entries even though the
    // script is parsed again on each call.
    static size_t s_next = 0;
    const char* script = std::getenv("PELMOR_TEST_DIALOG_ANSWERS");
    if (script == nullptr)
        return std::nullopt;
    nlohmann::json answers = nlohmann::json::parse(script, nullptr, /*allow_exceptions=*/false);
    // A malformed or used-up script yields a JSON null, not nullopt. The callers take null as a
    // cancelled dialog, whereas nullopt, for an unset variable, lets the real dialog open.
    if (!answers.is_array() || s_next >= answers.size())
        return nlohmann::json(nullptr);
    return answers[s_next++];
}
#endif

// What one open or save dialog needs until the user responds. It lives on the heap while a real
// dialog is open, because open_file_dialog returns long before the response. Holding `dialog`
// matters: a native chooser is no widget, and GTK does not keep it alive by itself.
struct FileRequest {
    PluginCall call;
    std::shared_ptr<FsScope> scope;
    bool multiple = false;
    GObjectPtr<GtkFileChooserNative> dialog;
};

// Ends an open or save call, for real and scripted dialogs alike. The paths join the scope before
// the answer is sent, so the page can use them as soon as it learns of them. No path gives null;
// one path "/d/a.json" gives that string, or ["/d/a.json"] when `multiple` was asked for, so the
// shape depends on the request and not on the number picked.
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
    // Owns the request, and with it the dialog, from here on.
    std::unique_ptr<FileRequest> request(static_cast<FileRequest*>(data));
    // Building the paths can throw, and an exception must not unwind through GTK's C frames, so
    // the work goes through run_fenced together with the call's answer.
    run_fenced(*request->call.answer, [&] {
        std::vector<std::string> paths;
        // Cancelling or closing the dialog leaves `paths` empty, which finish_files answers with
        // null.
        if (response == GTK_RESPONSE_ACCEPT) {
            GBoxedPtr<GSList, free_path_list> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
            for (GSList* item = files.get(); item != nullptr; item = item->next)
                paths.emplace_back(static_cast<char*>(item->data));
        }
        finish_files(*request, paths);
    });
}

// Adds one chooser filter per entry, with each extension in two spellings: "json" becomes "*.json"
// and "*.JSON".
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& entry : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const std::string& extension : entry.extensions) {
            std::string pattern = "*." + extension;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
            std::string upper = pattern;
            // The ASCII conversion does not depend on the locale and leaves '*', '.' and the bytes
            // of non-ASCII characters as they are.
            for (char& c : upper)
                c = static_cast<char>(g_ascii_toupper(c));
            gtk_file_filter_add_pattern(filter, upper.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Shows the chooser and returns at once; the answer comes later from on_file_response. On both
// paths out of here `call` has been moved into a FileRequest, so the caller must not use it
// afterwards.
void open_file_dialog(PluginCall& call, const std::shared_ptr<FsScope>& scope, FileDialog kind) {
    const bool save = kind == FileDialog::Save;
    const std::optional<std::string> title = call.args.optional_text("title");
    const std::optional<std::string> default_path = call.args.optional_text("defaultPath");
    // SAVE_ARGS declares neither flag, so they are read only for an open dialog.
    const bool multiple = !save && call.args.flag("multiple");
    const bool directory = !save && call.args.flag("directory");

#ifdef PELMOR_TEST_HOOKS
    // Tests see what the page asked for (title, proposed name, filters): one JSON line a dialog.
    if (const char* log = std::getenv("PELMOR_TEST_DIALOG_LOG"))
        std::ofstream(log, std::ios::app) << command::Json{{"command", call.command}, {"args", call.raw_args}}.dump() << "\n";
    // A string stands for one picked path and an array for several, with entries that are not
    // strings skipped; other values count as a cancel. Going through finish_files gives the paths
    // the same scope entry as a real pick.
    if (auto answer = scripted_answer()) {
        FileRequest request{std::move(call), scope, multiple, nullptr};
        std::vector<std::string> paths;
        if (answer->is_string())
            paths.push_back(answer->get<std::string>());
        else if (answer->is_array())
            for (const auto& path : *answer)
                if (path.is_string())
                    paths.push_back(path.get<std::string>());
        finish_files(request, paths);
        return;
    }
#endif

    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
        title ? title->c_str() : (save ? "Save" : "Open"), main_window(), action, save ? "_Save" : "_Open", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // For a save dialog, "/data/out.json" opens the folder "/data" and proposes the name
    // "out.json", a bare "out.json" sets just the name, and an existing folder sets just the
    // folder. An open dialog takes only the folder, so a relative path has no effect there.
    if (default_path && !default_path->empty()) {
        fs::path given(*default_path);
        std::error_code error;
        // With the error code overload, a path that cannot be examined counts as no directory
        // instead of throwing.
        if (given.is_absolute() && fs::is_directory(given, error)) {
            gtk_file_chooser_set_current_folder(chooser, given.c_str());
        } else {
            if (given.is_absolute() && given.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
            if (save)
                gtk_file_chooser_set_current_name(chooser, given.filename().c_str());
        }
    }
    // Reads the call's arguments, so it has to come before `call` is moved into the request.
    add_filters(chooser, call.args.filters("filters"));
    // Taken before `dialog` is moved away; the pointer stays valid because the request then holds
    // the reference.
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    // The response handler owns the request and the dialog from here on.
    auto* request = new FileRequest{std::move(call), scope, multiple, std::move(dialog)};
    // Connected before the dialog is shown, so no response can arrive without a handler.
    g_signal_connect(native, "response", G_CALLBACK(on_file_response), request);
    gtk_native_dialog_set_modal(native, TRUE);
    gtk_native_dialog_show(native);
}

// What a message box needs until its response. Unlike FileRequest it holds no dialog, because GTK
// itself keeps a toplevel widget until it is destroyed.
struct MessageRequest {
    PluginCall call;
    bool answers_boolean = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
    run_fenced(*request->call.answer, [&] {
        // Yes and OK give true. No, Cancel and closing the window, which GTK reports as a response
        // of its own, all give false.
        if (request->answers_boolean)
            request->call.answer->resolve(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
        else
            request->call.answer->resolve(nullptr);
    });
    // A GtkDialog stays open after its response until it is destroyed. This comes last because the
    // handler is still working for that dialog.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Shows a message box without waiting for it; on_message_response answers the call. Here too,
// `call` is moved from once the real dialog has been set up.
void open_message_dialog(PluginCall& call, MessageButtons choice) {
    const std::optional<std::string> title = call.args.optional_text("title");
    // Held by reference, so it has to be used before `call` is moved; the dialog formats its own
    // copy of the text.
    const std::string& message = call.args.text("message");
    const std::optional<std::string> kind = call.args.optional_text("kind");
    const bool asks = choice != MessageButtons::Ok;

#ifdef PELMOR_TEST_HOOKS
    // Only ask and confirm use up a script entry, and anything but a JSON true counts as false. A
    // plain message box is answered with null as soon as the variable is set, without advancing
    // the script.
    if (asks) {
        if (auto answer = scripted_answer()) {
            call.answer->resolve(answer->is_boolean() && answer->get<bool>());
            return;
        }
    } else if (std::getenv("PELMOR_TEST_DIALOG_ANSWERS") != nullptr) {
        call.answer->resolve(nullptr);
        return;
    }
#endif

    GtkMessageType type = GTK_MESSAGE_INFO;
    // A missing `kind` equals neither string and falls through to the question or info icon. An
    // explicit kind wins over the question icon but leaves the buttons alone: ask with "warning"
    // still shows Yes and No.
    if (kind == "warning")
        type = GTK_MESSAGE_WARNING;
    else if (kind == "error")
        type = GTK_MESSAGE_ERROR;
    else if (asks)
        type = GTK_MESSAGE_QUESTION;
    GtkButtonsType buttons = choice == MessageButtons::YesNo
                                 ? GTK_BUTTONS_YES_NO
                                 : (choice == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK);
    // "%s" keeps a page's text from being read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               buttons, "%s", message.c_str());
    if (title)
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* request = new MessageRequest{std::move(call), asks};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
    // Showing the widget returns immediately, where gtk_dialog_run would block in a nested main
    // loop.
    gtk_widget_show(dialog);
}

// Serves the page's dialog commands from one table, COMMANDS, which both arguments() and invoke()
// consult. A new command therefore needs an argument table, a static handler and one entry there.
class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::shared_ptr<FsScope> scope) : m_scope(std::move(scope)) {}
    std::string_view name() const override { return "dialog"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    // Handlers are plain function pointers without an object, so the scope is passed along with
    // the call. They take `call` by reference and may move it into a pending request.
    void invoke(PluginCall call) override { plugin_command(COMMANDS, call.command).handler(call, m_scope); }

private:
    using Handler = void (*)(PluginCall& call, const std::shared_ptr<FsScope>& scope);

    static void open(PluginCall& call, const std::shared_ptr<FsScope>& scope) {
        open_file_dialog(call, scope, FileDialog::Open);
    }
    static void save(PluginCall& call, const std::shared_ptr<FsScope>& scope) {
        open_file_dialog(call, scope, FileDialog::Save);
    }
    // The message boxes pick no files; the unused scope parameter is there to fit the Handler
    // signature.
    static void message(PluginCall& call, const std::shared_ptr<FsScope>&) { open_message_dialog(call, MessageButtons::Ok); }
    static void ask(PluginCall& call, const std::shared_ptr<FsScope>&) { open_message_dialog(call, MessageButtons::YesNo); }
    static void confirm(PluginCall& call, const std::shared_ptr<FsScope>&) {
        open_message_dialog(call, MessageButtons::OkCancel);
    }

    static constexpr PluginCommand<Handler> COMMANDS[] = {{"open", OPEN_ARGS, open},
                                                          {"save", SAVE_ARGS, save},
                                                          {"message", MESSAGE_ARGS, message},
                                                          {"ask", MESSAGE_ARGS, ask},
                                                          {"confirm", MESSAGE_ARGS, confirm}};
    // A command name entered twice stops the build.
    static_assert(distinct_names(COMMANDS));
    // Shared ownership lets a pending FileRequest record its picks even if the plugin is destroyed
    // first.
    std::shared_ptr<FsScope> m_scope;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<FsScope> scope) {
    return std::make_unique<DialogPlugin>(std::move(scope));
}

}  // namespace pelmor::shell
