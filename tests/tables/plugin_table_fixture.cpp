// Compiled by expect_refusals.cmake with one TABLE_CASE at a time.

#include "command/command.h"
#include "platform/shell/plugins/plugin_args.h"

namespace pelmor::shell {

using Handler = void (*)(int call);
void handle(int) {}

using command::CommandDef;
using command::RunMode;
command::CommandResult body(const command::CommandCall&) { return command::answer_null(); }

using command::ArgType;
constexpr command::ArgSpec TRANSFER_ARGS[] = {{"amount", ArgType::F64}, {"note", ArgType::OptionalText}};

// A body reads only the keys its arguments declare, each with the reader of its kind.
command::CommandResult transfer(const command::Call<TRANSFER_ARGS>& call) {
#if TABLE_CASE == 5  // a key the arguments do not declare (the note renamed in the body alone)
    (void)call.args.optional_text("memo");
#elif TABLE_CASE == 6  // a declared key read as another kind
    (void)call.args.text("note");
#else
    (void)call.args.optional_text("note");
#endif
    return command::OrderedJson(call.args.f64("amount"));
}
constexpr CommandDef TYPED[] = {CommandDef::of<transfer>("transfer", RunMode::Task)};
static_assert(TYPED[0].args.size() == 2);

#if TABLE_CASE == 0  // as tables should be: compile
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"other", NO_PLUGIN_ARGS, handle}};
static_assert(distinct_names(TABLE));
constexpr CommandDef COMMANDS[] = {{"listed", RunMode::Task, {}, body}, {"listed_too", RunMode::Task, {}, body}};
static_assert(command::distinct_names(COMMANDS), "a command is listed twice");
#elif TABLE_CASE == 1  // a name listed without its handler
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"unhandled", NO_PLUGIN_ARGS}};
#elif TABLE_CASE == 2  // a name listed with a null handler
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"unhandled", NO_PLUGIN_ARGS, nullptr}};
#elif TABLE_CASE == 3  // a name listed twice: its second handler would never run
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"listed", NO_PLUGIN_ARGS, handle}};
static_assert(distinct_names(TABLE), "a plugin command is listed twice");
#elif TABLE_CASE == 4  // an application command listed twice: the index would find only one of them
constexpr CommandDef COMMANDS[] = {{"listed", RunMode::Task, {}, body}, {"listed", RunMode::InPlace, {}, body}};
static_assert(command::distinct_names(COMMANDS), "a command is listed twice");
#elif TABLE_CASE == 7  // a record argument without its record: its members would be unknown
constexpr command::ArgSpec RECORD_ARGS[] = {{"input", ArgType::Record}};
#endif

}  // namespace pelmor::shell
