#include "domains/transaction/api.h"

#include "domains/transaction/manager.h"
#include "domains/transaction/pending.h"
#include "session/command_steps.h"
#include "session/rpc_client.h"

namespace pelmor::transaction {

command::CommandResult list_transactions_command(const command::CommandCall& call) {
    uint32_t limit = call.args.optional_u32("limit").value_or(DEFAULT_LIST_LIMIT);
    uint32_t offset = call.args.optional_u32("offset").value_or(DEFAULT_LIST_OFFSET);
    TransactionManager manager = TRY(TransactionManager::create());
    std::vector<TransactionRecord> records = TRY(manager.list(limit, offset));
    command::OrderedJson answer = command::OrderedJson::array();
    for (const TransactionRecord& record : records)
        answer.push_back(to_json(record));
    return answer;
}

command::CommandResult settle_pending_transfers_command(const command::CommandCall&) {
    // Refused before the node is asked when no database is unsealed.
    TRY(TransactionManager::create());
    const SettledTransfers settled = TRY(settle_pending_transfers(session::session_rpc_client()));
    return to_json(settled);
}

}  // namespace pelmor::transaction
