#pragma once
// The one command handler of the application.
//
// `dispatch_command` selects a command by the exact bytes of its name. In-place commands run on
// the calling thread before it returns; every other command is handed to a task on the shared
// runtime and dispatch returns at once. A name that matches nothing is released unanswered and
// reported as not handled. Call it from one thread (the shell's dispatcher thread); it keeps no
// state between invokes.

#include <span>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "command/invoke.h"

namespace pelmor::app {

// The composition root speaks the command contract unqualified.
using namespace pelmor::command;

[[nodiscard]] bool dispatch_command(Invoke invoke);

// Commands by the exact bytes of their names, over a table of any size and any name length.
class CommandIndex {
public:
    explicit CommandIndex(std::span<const CommandDef> table);
    // The command of that exact name, or nullptr.
    [[nodiscard]] const CommandDef* find(std::string_view name) const;

private:
    std::vector<const CommandDef*> m_by_name;  // sorted by name
};

// The command of that exact name in the application's table, or nullptr.
[[nodiscard]] const CommandDef* find_command(std::string_view name);

// All commands of the application, in the order of their table.
[[nodiscard]] std::span<const CommandDef> command_table();

// Decodes the arguments, runs the body and answers; never throws. Afterwards the argument
// texts are wiped, since some of them are keys, passwords or seed phrases.
void run_command(const CommandDef& command, Invoke& invoke);

}  // namespace pelmor::app
