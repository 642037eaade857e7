#pragma once
// The shape of one command: its name, where it runs, its declared arguments and its body.
//
// A body receives the decoded arguments and the application handle, and returns the answer
// value or an Error whose display text is the whole failure the page sees. A domain error
// converts into that Error by its display text, so a body unwraps domain results with `TRY`.

#include <iterator>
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

// The answer of a command that answers nothing.
[[nodiscard]] inline CommandResult answer_null() { return OrderedJson(nullptr); }

// True when no name appears twice in a table of named entries (the application's commands, a
// plugin's commands): a second entry of a name would never be reached. Each table asserts it at
// compile time.
template <typename Table>
consteval bool distinct_names(const Table& table) {
    for (auto first = std::begin(table); first != std::end(table); ++first)
        for (auto second = std::next(first); second != std::end(table); ++second)
            if (first->name == second->name)
                return false;
    return true;
}

}  // namespace pelmor::command
