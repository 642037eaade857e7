#pragma once
// The steps every command body takes with the session: take the session's connection, and run
// one chain step on the pool for blocking work with the command's progress stages. Command
// bodies (the domains' `api.cpp`) call these; the domains' flows take the connection and RPC
// client as arguments instead, so that their signatures say what they touch.
//
// Any task thread may call these. The connection reference lives until the work returns.

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "command/command.h"
#include "core/result.h"
#include "platform/runtime/runtime.h"
#include "session/global_session.h"

namespace pelmor::session {

// Runs `work` with the session's connection; the session's failure or the work's is the
// command's failure, the work's value its answer.
template <typename Work>
command::CommandResult with_connection(Work&& work) {
    const sqlite::SharedConnection connection = TRY(session_connection());
    return command::OrderedJson(TRY(work(*connection)));
}

// Whether a successful chain step ends the command's stages with "done" or leaves the stages
// that follow (writing a row, then "done") to the caller.
enum class DoneStage { Emit, LeftToCaller };

struct ChainStages {
    std::string_view event;  // the progress event; empty for a command without stages
    DoneStage done = DoneStage::Emit;
};

// Runs `work` on the pool for blocking work and waits for it. A task that could not complete
// answers the runtime's text without a stage; the work's own failure comes after the "error"
// stage. The work is moved into a shared holder, which only makes the task copyable: whatever
// the work holds (a secret key) goes away with the task.
template <typename Work>
auto run_chain_step(const command::AppHandle& app, ChainStages stages, Work work)
    -> Result<typename std::invoke_result_t<Work&>::ValueType, Error> {
    auto shared = std::make_shared<Work>(std::move(work));
    auto outcome = runtime::Runtime::shared().run_blocking([shared]() { return (*shared)(); });
    if (!outcome)
        return fail(Error(outcome.error()));
    if (!outcome.value()) {
        if (!stages.event.empty())
            app.emit(stages.event, "error");
        return fail(Error(outcome.value().error()));
    }
    if (!stages.event.empty() && stages.done == DoneStage::Emit)
        app.emit(stages.event, "done");
    return std::move(outcome.value()).value();
}

}  // namespace pelmor::session
