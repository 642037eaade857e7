#include "domains/account/api.h"

#include "domains/account/manager.h"

namespace pelmor::account {

app::CommandResult get_accounts_cmd(const app::CommandCall& call) {
    auto rows = get_accounts(call.args.text("walletId"), call.args.optional_text("filter"));
    if (!rows)
        return app::command_error(rows.error());
    return to_json(rows.value());
}

}  // namespace pelmor::account
