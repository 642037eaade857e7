#pragma once
// The steps every command body takes with the session: take the session's connection, and run
// one chain step with the command's progress stages. Command bodies (the domains' `api.cpp`) and
// flows call these; the domains' flows take the connection and RPC client as arguments, so that
// their signatures say what they touch.
//
// Any task thread may call these; they run the work on the calling thread, whose waits on the
// network give up its worker meanwhile (runtime::BlockingScope, held by the HTTP transport). The
// connection reference lives until the work returns.

#include <string_view>
#include <type_traits>
#include <utility>

#include "command/command.h"
#include "core/result.h"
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
    std::string_view event;  // the progress event
    DoneStage done = DoneStage::Emit;
};

// Runs `work` with the command's progress stages: its failure comes after the "error" stage, its
// success before "done" (unless that is left to the caller). A failure whose outcome is unknown (a
// transaction sent that may still land) gets no "error" stage: nothing says it failed.
template <typename Work>
auto with_stages(const command::AppHandle& app, ChainStages stages, Work&& work)
    -> Result<typename std::invoke_result_t<Work&>::ValueType, Error> {
    auto outcome = work();
    if (!outcome) {
        if (outcome_of(outcome.error()) != Outcome::Unknown)
            app.emit(stages.event, "error");
        return fail(Error(outcome.error()));
    }
    if (stages.done == DoneStage::Emit)
        app.emit(stages.event, "done");
    return std::move(outcome).value();
}

}  // namespace pelmor::session
