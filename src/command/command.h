#pragma once
// The shape of one command: its name, where it runs, its declared arguments and its body.
//
// A body receives the decoded arguments and the application handle, and returns the answer
// value or an Error whose display text is the whole failure the page sees. Domain errors are
// turned into that text with `command_error`.

#include <span>
#include <string_view>

#include "command/args.h"
#include "command/invoke.h"
#include "core/result.h"

namespace pelmor::command {

enum class RunMode {
    Task,     // one task of its own on the runtime; dispatch returns at once
    InPlace,  // to completion on the thread that delivered the invoke
};

struct CommandCall {
    std::string_view name;
    const Args& args;
    const AppHandle& app;
};

using CommandResult = Result<OrderedJson, Error>;
using CommandBody = CommandResult (*)(const CommandCall& call);

struct CommandDef {
    std::string_view name;
    RunMode mode;
    std::span<const ArgSpec> args;
    CommandBody body;
};

// An error of any domain as the command's failure (its display text).
template <typename E>
[[nodiscard]] Failure<Error> command_error(const E& error) {
    return {Error(std::string(error.display()))};
}

// The answer of a command that answers nothing.
[[nodiscard]] inline CommandResult answer_null() { return OrderedJson(nullptr); }

}  // namespace pelmor::command
