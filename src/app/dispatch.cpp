#include "app/dispatch.h"

#include <array>
#include <cstring>
#include <exception>

#include "platform/runtime/memory.h"
#include "platform/runtime/runtime.h"

namespace pelmor::app {
namespace {

constexpr size_t SHORTEST_NAME = 6;
constexpr size_t LONGEST_NAME = 35;

// Commands grouped by name length, so that a lookup compares only names of the same length.
struct LengthIndex {
    std::array<std::array<const CommandDef*, 8>, LONGEST_NAME + 1> by_length{};
    std::array<size_t, LONGEST_NAME + 1> count{};

    LengthIndex() {
        for (const CommandDef& command : command_table()) {
            size_t length = command.name.size();
            by_length[length][count[length]++] = &command;
        }
    }
};

const LengthIndex& length_index() {
    static const LengthIndex s_index;
    return s_index;
}

}  // namespace

const CommandDef* find_command(std::string_view name) {
    if (name.size() < SHORTEST_NAME || name.size() > LONGEST_NAME)
        return nullptr;
    const LengthIndex& index = length_index();
    for (size_t i = 0; i < index.count[name.size()]; ++i) {
        const CommandDef* command = index.by_length[name.size()][i];
        if (std::memcmp(command->name.data(), name.data(), name.size()) == 0)
            return command;
    }
    return nullptr;
}

void run_command(const CommandDef& command, Invoke& invoke) {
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
        result = fail(Error(std::string("Internal error: ") + e.what()));
    }
    args->wipe();
    wipe_json_strings(invoke.args);
    if (result)
        invoke.answer->resolve(std::move(result).value());
    else
        invoke.answer->reject(std::move(result).error().message);
    runtime::release_free_memory();
}

bool dispatch_command(Invoke invoke) {
    const CommandDef* command = find_command(invoke.name);
    if (command == nullptr)
        return false;
    if (command->mode == RunMode::InPlace) {
        run_command(*command, invoke);
        return true;
    }
    runtime::Runtime::shared().spawn([command, invoke = std::move(invoke)]() mutable { run_command(*command, invoke); });
    return true;
}

}  // namespace pelmor::app
