// Compiled by expect_refusals.cmake with one TABLE_CASE at a time.

#include "platform/shell/plugins/plugin_args.h"

namespace pelmor::shell {

using Handler = void (*)(int call);
void handle(int) {}

#if TABLE_CASE == 0  // as a table should be: compiles
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"other", NO_PLUGIN_ARGS, handle}};
static_assert(distinct_names(TABLE));
#elif TABLE_CASE == 1  // a name listed without its handler
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"unhandled", NO_PLUGIN_ARGS}};
#elif TABLE_CASE == 2  // a name listed with a null handler
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"unhandled", NO_PLUGIN_ARGS, nullptr}};
#elif TABLE_CASE == 3  // a name listed twice: its second handler would never run
constexpr PluginCommand<Handler> TABLE[] = {{"listed", NO_PLUGIN_ARGS, handle}, {"listed", NO_PLUGIN_ARGS, handle}};
static_assert(distinct_names(TABLE), "a plugin command is listed twice");
#endif

}  // namespace pelmor::shell
