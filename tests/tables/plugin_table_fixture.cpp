// Compiled by expect_refusals.cmake with one TABLE_CASE at a time.

#include "command/command.h"
#include "platform/shell/plugins/plugin_args.h"

namespace pelmor::shell {

using Handler = void (*)(int call);
void handle(int) {}

using command::CommandDef;
using command::RunMode;
command::CommandResult body(const command::CommandCall&) { return command::answer_null(); }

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
#endif

}  // namespace pelmor::shell
