// The file-system, opener and process plugins.

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/runtime/runtime.h"
#include "platform/shell/gobject.h"
#include "platform/shell/graphics.h"
#include "platform/shell/permissions.h"
#include "platform/shell/plugins/plugins.h"

namespace pelmor::shell {
namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Mint lists and the like are small; a larger file is refused rather than held in memory.
constexpr uintmax_t LARGEST_FILE = 64u << 20;

using enum PluginArg;

// Reads at most as many bytes as the file had when its size was asked. The size is checked before
// the buffer is allocated, so a huge file costs no memory.
Result<std::string> read_whole_file(const fs::path& path) {
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    if (error)
        return fail_text("failed to open file at path: " + path.string() + " with error: " + error.message());
    // A file of exactly 64 MiB still passes; one byte more is refused.
    if (size > LARGEST_FILE)
        return fail_text("file is too large: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail_text("failed to open file at path: " + path.string() + " with error: " + std::strerror(errno));
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk between the size query and the read. Cutting the buffer to what was
    // really read keeps the zero bytes it was filled with out of the result.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Writes over the file in place, and creates it if needed. The folder must already exist, as open
// does not make one.
Result<Unit> write_whole_file(const fs::path& path, const std::string& bytes) {
    // O_TRUNC empties an existing file first, so shorter contents leave no tail of the old ones.
    // The mode counts only for a file created here, and the umask still narrows it. O_CLOEXEC
    // keeps the descriptor out of programs the shell starts meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail_text("failed to open file at path: " + path.string() + " with error: " + std::strerror(errno));
    size_t written = 0;
    // One write may take only part of the bytes: if 4096 of 10000 are taken, the next round starts
    // at offset 4096 with 5904 left. A call interrupted by a signal before it wrote anything is
    // repeated. Empty contents skip the loop and leave an empty file.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Taken before close, which may change errno.
            std::string reason = std::strerror(errno);
            ::close(fd);
            return fail_text("failed to write file at path: " + path.string() + " with error: " + reason);
        }
        written += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so success is not claimed before it.
    if (::close(fd) != 0)
        return fail_text("failed to write file at path: " + path.string() + " with error: " + std::strerror(errno));
    return Unit{};
}

// Answers a call from the outcome of its work.
void answer_with(command::AnswerChannel& answer, Result<OrderedJson> result) {
    if (result)
        answer.resolve(std::move(result).value());
    else
        answer.reject(result.error().message);
}

// Reads and writes whole files for the page. Each command passes through `run`, which checks the
// path against the scope before the handler sees it, so a handler must work on the path it is
// given and not on the "path" argument. One table supplies both the argument specifications and
// the handlers.
class FsPlugin final : public Plugin {
public:
    explicit FsPlugin(std::shared_ptr<FsScope> scope) : m_scope(std::move(scope)) {}
    std::string_view name() const override { return "fs"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override {
        // Looked up before the lambda is built, because `call` is moved into it. The lambda holds
        // its own reference to the scope and so does not depend on the plugin outliving the job.
        Handler handler = plugin_command(COMMANDS, call.command).handler;
        // File work stays off the GTK main thread, and fences itself there.
        runtime::Runtime::shared().spawn_blocking([scope = m_scope, handler, call = std::move(call)]() mutable {
            run_fenced(*call.answer, [&] { answer_with(*call.answer, run(*scope, handler, call)); });
        });
    }

private:
    // A command's work on the path the scope allowed.
    using Handler = Result<OrderedJson> (*)(const fs::path& path, const PluginCall& call);

    // TRY returns the scope's refusal at once, so no handler runs and no file is touched for a
    // path that was not allowed.
    static Result<OrderedJson> run(const FsScope& scope, Handler handler, const PluginCall& call) {
        fs::path path = TRY(scope.check(call.args.text("path"), call.scope.allow, call.scope.deny));
        return handler(path, call);
    }

    static Result<OrderedJson> read_text_file(const fs::path& path, const PluginCall&) {
        return OrderedJson(TRY(read_whole_file(path)));
    }
    // Answers with a JSON array of numbers, one for each byte: the file "Hi" becomes [72, 105].
    static Result<OrderedJson> read_file(const fs::path& path, const PluginCall&) {
        std::string bytes = TRY(read_whole_file(path));
        OrderedJson list = OrderedJson::array();
        // With a plain char, which may be signed, the byte 0xFF could reach the page as -1 instead
        // of 255.
        for (unsigned char byte : bytes)
            list.push_back(byte);
        return list;
    }
    // Text and bytes alike: the decoder hands both out as the bytes to write.
    static Result<OrderedJson> write_file(const fs::path& path, const PluginCall& call) {
        (void)TRY(write_whole_file(path, call.args.text("contents")));
        return OrderedJson(nullptr);
    }

    static constexpr PluginArgSpec READ_ARGS[] = {{"path", Text}};
    static constexpr PluginArgSpec WRITE_TEXT_ARGS[] = {{"path", Text}, {"contents", Text}};
    static constexpr PluginArgSpec WRITE_BYTES_ARGS[] = {{"path", Text}, {"contents", Bytes}};
    // Both write commands share a handler and differ only in how "contents" is declared. A new
    // command needs a row here, with a handler that expects an already checked path.
    static constexpr PluginCommand<Handler> COMMANDS[] = {{"read_text_file", READ_ARGS, read_text_file},
                                                          {"read_file", READ_ARGS, read_file},
                                                          {"write_text_file", WRITE_TEXT_ARGS, write_file},
                                                          {"write_file", WRITE_BYTES_ARGS, write_file}};
    // A name entered twice stops the build instead of leaving it to the lookup which row answers.
    static_assert(distinct_names(COMMANDS));
    std::shared_ptr<FsScope> m_scope;
};

// Hands URLs and folders to the desktop's default program. Both commands end in `launch` and are
// answered before invoke returns, on the thread that called it. The answer says that the launch
// was accepted, not that the other program has shown anything.
class OpenerPlugin final : public Plugin {
public:
    std::string_view name() const override { return "opener"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override { answer_with(*call.answer, plugin_command(COMMANDS, call.command).handler(call)); }

private:
    using Handler = Result<OrderedJson> (*)(const PluginCall& call);

    static Result<OrderedJson> open_url(const PluginCall& call) {
        const std::string& url = call.args.text("url");
        if (!url_allowed(url, call.scope))
            return fail_text("Not allowed to open url " + url);
        (void)TRY(launch(url));
        return OrderedJson(nullptr);
    }

    static Result<OrderedJson> reveal_item_in_dir(const PluginCall& call) {
        const std::string& path = call.args.text("path");
        // g_filename_to_uri works only on absolute paths; checking here gives the page an error
        // that names the argument.
        if (!fs::path(path).is_absolute())
            return invalid_plugin_arg(call.command, "path", "expected an absolute path");
        GCharPtr uri(g_filename_to_uri(fs::path(path).parent_path().c_str(), nullptr, nullptr));
        if (uri == nullptr)
            return fail_text("cannot reveal " + path);
        (void)TRY(launch(uri.get()));
        return OrderedJson(nullptr);
    }

    static constexpr PluginArgSpec URL_ARGS[] = {{"url", Text}};
    static constexpr PluginArgSpec PATH_ARGS[] = {{"path", Text}};
    static constexpr PluginCommand<Handler> COMMANDS[] = {{"open_url", URL_ARGS, open_url},
                                                          {"reveal_item_in_dir", PATH_ARGS, reveal_item_in_dir}};
    static_assert(distinct_names(COMMANDS));

    // Deny patterns are tried first, so a URL that matches both lists is refused. A URL that
    // matches neither is refused too, which means an empty allow list opens nothing.
    static bool url_allowed(const std::string& url, const Scope& scope) {
        // Gives the pattern of an entry shaped like {"url": "..."}. Entries of any other shape
        // count as no pattern and are passed over in both lists.
        auto pattern_of = [](const nlohmann::json& value) -> std::optional<std::string> {
            if (value.is_object() && value.contains("url") && value["url"].is_string())
                return value["url"].get<std::string>();
            return std::nullopt;
        };
        for (const auto& value : scope.deny)
            if (auto pattern = pattern_of(value); pattern && label_matches(*pattern, url))
                return false;
        for (const auto& value : scope.allow)
            if (auto pattern = pattern_of(value); pattern && label_matches(*pattern, url))
                return true;
        return false;
    }

    static Result<Unit> launch(const std::string& uri) {
#ifdef PELMOR_TEST_HOOKS
        // Tests record what would be opened instead of starting a browser.
        if (const char* log = std::getenv("PELMOR_TEST_OPENER_LOG")) {
            // Opened for appending, so several launches in one test leave one line each, in order.
            std::ofstream(log, std::ios::app) << uri << "\n";
            return Unit{};
        }
#endif
        // The program that opens the link gets the user's environment, not the GL setting the
        // shell made for its own GTK.
        GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
        // Only a GDK_GL that the shell set itself is taken away; one the user had set is passed
        // on. The change is made in the launch context and leaves the shell's own environment
        // alone.
        if (graphics_environment_is_ours())
            g_app_launch_context_unsetenv(context.get(), "GDK_GL");
        GErrorPtr error;
        if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), out_ptr(error)))
            return fail_text("failed to open " + uri + ": " + (error ? error->message : "no handler"));
        return Unit{};
    }
};

// Restarts the program in place. The command takes no arguments, so its handler receives only the
// channel to answer on.
class ProcessPlugin final : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override { plugin_command(COMMANDS, call.command).handler(*call.answer); }

private:
    using Handler = void (*)(command::AnswerChannel& answer);

    // On success this neither returns nor answers: execv replaces the running program and keeps
    // the process id. The page hears back only when the restart could not be done.
    static void restart(command::AnswerChannel& answer) {
        // The path recorded at start: after an update /proc/self/exe names the replaced file.
        const fs::path& executable = executable_path();
        // A local copy, because execv wants writable char pointers. `argv` points into these
        // strings, so the vector must stay alive and unchanged until the call.
        std::vector<std::string> arguments = command_line();
        if (executable.empty() || arguments.empty())
            return answer.reject("cannot restart: the program's path is unknown");
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        // Text still in the stdio buffer would be lost when the process image is replaced.
        std::fflush(stderr);
        ::execv(executable.c_str(), argv.data());
        answer.reject(std::string("cannot restart: ") + std::strerror(errno));
    }

    static constexpr PluginCommand<Handler> COMMANDS[] = {{"restart", NO_PLUGIN_ARGS, restart}};
};

}  // namespace

// The scope is shared, not owned alone: the caller can keep its own reference, and running jobs
// hold one as well.
std::unique_ptr<Plugin> fs_plugin(std::shared_ptr<FsScope> scope) { return std::make_unique<FsPlugin>(std::move(scope)); }
std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace pelmor::shell
