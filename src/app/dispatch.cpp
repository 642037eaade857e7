/*
 * Looks a command up by binary search over pointers sorted by name, then runs it on the calling
 * thread or in a runtime task. Both ways go through run_command, which decodes, calls the body,
 * wipes the argument texts and only then answers. The index is built once, on the first lookup,
 * and is only read afterwards.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <exception>

#include "core/errors.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/runtime.h"

namespace pelmor::app {
CommandIndex::CommandIndex(std::span<const CommandDef> table) {
    m_by_name.reserve(table.size());
    for (const CommandDef& command : table)
        m_by_name.push_back(&command);
    std::sort(m_by_name.begin(), m_by_name.end(),
              [](const CommandDef* a, const CommandDef* b) { return a->name < b->name; });
}

const CommandDef* CommandIndex::find(std::string_view name) const {
    auto it = std::lower_bound(m_by_name.begin(), m_by_name.end(), name,
                               [](const CommandDef* command, std::string_view key) { return command->name < key; });
    // The search yields the first name not below the key, so equality must still be checked:
    // "logou" lands on "logout".
    return it != m_by_name.end() && (*it)->name == name ? *it : nullptr;
}

const CommandDef* find_command(std::string_view name) {
    static const CommandIndex s_index(command_table());
    return s_index.find(name);
}

void run_command(const CommandDef& command, Invoke& invoke) {
    const runtime::CommandMemoryScope memory;
    auto args = decode_args(command.name, command.args, invoke.args);
    if (!args) {
        wipe_json_strings(invoke.args);
        invoke.answer->reject(args.error().message);
        return;
    }
    CommandResult result = answer_null();
    try {
        result = command.body(CommandCall{command.name, args.value(), invoke.app});
    } catch (const std::exception& e) {
        // Library exceptions are caught at this edge; the command fails with their text.
        result = fail(Error(std::string(INTERNAL_ERROR_PREFIX) + e.what()));
    }
    // The decoded arguments and their JSON are both wiped, also after a caught exception.
    args->wipe();
    wipe_json_strings(invoke.args);
    if (result)
        invoke.answer->resolve(std::move(result).value());
    else
        invoke.answer->reject(std::move(result).error().message);
}

bool dispatch_command(Invoke invoke) {
    const CommandDef* command = find_command(invoke.name);
    if (command == nullptr)
        return false;
    if (command->mode == RunMode::InPlace) {
        run_command(*command, invoke);
        return true;
    }
    // The lambda is mutable because run_command wipes the invoke it owns.
    runtime::Runtime::shared().spawn([command, invoke = std::move(invoke)]() mutable { run_command(*command, invoke); });
    return true;
}

}  // namespace pelmor::app
