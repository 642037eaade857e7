/*
 * Configures the shell builder, builds the application context on a helper thread, then hands both
 * to the event loop. The helper reports through a job on the caller's stack, which is read only
 * after the join. A failure in thread creation, context building or the loop itself ends in the
 * same exit routine, so a normal return means the loop ended without error.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/application_context.h"
#include "app/dispatch.h"
#include "core/settings.h"
#include "platform/shell/plugins/plugins.h"
#include "platform/shell/shell.h"

namespace pelmor::app {
namespace {

constexpr size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;
constexpr int STARTUP_FAILURE = 101;

// _Exit runs no static destructors or atexit handlers and need not flush streams, hence the flush
// before it.
[[noreturn]] void fail_startup(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(STARTUP_FAILURE);
}

// Result slot shared with the helper thread. Either context is set, or it stays empty and failure
// says why.
struct ContextJob {
    std::optional<shell::ApplicationContext> context;
    std::string failure;
};

void* build_context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    // An exception leaving a thread's start function would terminate the process, so each one is
    // turned into a failure text.
    try {
        auto context = build_application_context();
        if (context)
            job->context = std::move(context).value();
        else
            job->failure = context.error().message;
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    return nullptr;
}

// The context is large to build (permission tables); its own thread gets a stack that does not
// depend on the main thread's limit.
shell::ApplicationContext build_context_on_own_thread() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_STACK_SIZE);
    ContextJob job;
    pthread_t thread;
    // pthread_create returns its error number and does not set errno, so that value goes to
    // strerror.
    int error = pthread_create(&thread, &attributes, build_context_thread, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fail_startup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_setname_np(thread, "pelmor-context");
    // Joining keeps job alive until the helper is done with it and makes its writes visible here
    // without a lock.
    pthread_join(thread, nullptr);
    if (!job.context)
        fail_startup("the generated application context panicked during its creation: " + job.failure);
    return std::move(*job.context);
}

}  // namespace

void run() {
    shell::Builder builder;
    // The dialog and fs plugins hold the same scope object, so a change made through one is seen
    // by the other.
    auto picked_files = std::make_shared<shell::FsScope>(shell::user_downloads_dir());
    builder.plugin(shell::updater_plugin())
        .plugin(shell::process_plugin())
        .plugin(shell::dialog_plugin(picked_files))
        .plugin(shell::store_plugin(settings::data_dir()))
        .plugin(shell::opener_plugin())
        .plugin(shell::fs_plugin(picked_files));
    builder.invoke_handler([](Invoke invoke) { return dispatch_command(std::move(invoke)); });

    shell::ApplicationContext context = build_context_on_own_thread();

    auto status = builder.run(std::move(context));
    if (!status)
        fail_startup("error while running the application: " + status.error().message);
}

}  // namespace pelmor::app
