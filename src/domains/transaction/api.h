#pragma once
// The transaction log's command as the command table calls it: `list_transactions` (limit,
// offset; 200 and 0 when absent or null), answering a JSON array of records, newest first.

#include "command/command.h"

namespace pelmor::transaction {

[[nodiscard]] command::CommandResult list_transactions_command(const command::CommandCall& call);

}  // namespace pelmor::transaction
