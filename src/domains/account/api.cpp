#include "domains/account/api.h"

#include <iostream>

#include "domains/account/manager.h"
#include "domains/account/sync.h"
#include "platform/runtime/runtime.h"

namespace pelmor::account {

app::CommandResult get_accounts_cmd(const app::CommandCall& call) {
    auto rows = get_accounts(call.args.text("walletId"), call.args.optional_text("filter"));
    if (!rows)
        return app::command_error(rows.error());
    return to_json(rows.value());
}

app::CommandResult sync_all_accounts_cmd(const app::CommandCall&) {
    // The synchronization blocks this task's thread on the network; let the runtime know.
    runtime::BlockingScope blocking;
    auto status = sync_all_accounts(std::cerr);
    if (!status)
        return app::command_error(status.error());
    return app::answer_null();
}

}  // namespace pelmor::account
