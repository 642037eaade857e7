/*
 * Answers the commands that list the transaction log and settle what was sent without a known
 * outcome. Each body reads its arguments, calls the domain code and turns the result into JSON;
 * TRY ends the body early with the error of a failed step. The settling commands first create a
 * TransactionManager and only then use the session's RPC client, so a closed database stops them
 * before any network call. The listings answer arrays of rows, the settling commands counts or a
 * single word.
 */
#include "domains/transaction/api.h"

#include "domains/transaction/manager.h"
#include "domains/transaction/pending.h"
#include "platform/solana/cluster.h"
#include "session/command_steps.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::transaction {

command::CommandResult list_transactions_command(const command::Call<LIST_TRANSACTIONS_ARGS>& call) {
    // value_or replaces only a missing value, so an explicit 0 is passed on as 0.
    uint32_t limit = call.args.optional_u32("limit").value_or(DEFAULT_LIST_LIMIT);
    uint32_t offset = call.args.optional_u32("offset").value_or(DEFAULT_LIST_OFFSET);
    TransactionManager manager = TRY(TransactionManager::create());
    std::vector<TransactionRecord> records = TRY(manager.list(limit, offset));
    // Starting from an array makes an empty page answer [] and not null.
    command::OrderedJson answer = command::OrderedJson::array();
    for (const TransactionRecord& record : records)
        answer.push_back(to_json(record));
    return answer;
}

command::CommandResult settle_pending_transfers_command(const command::Call<command::NO_ARGS>&) {
    // Refused before the node is asked when no database is unsealed.
    TRY(TransactionManager::create());
    const SettledTransfers settled = TRY(settle_pending_transfers(session::session_rpc_client()));
    return to_json(settled);
}

command::CommandResult pending_transfers_from_command(const command::Call<PENDING_FROM_ARGS>& call) {
    const std::string from = call.args.text("publicKey");
    // Pending transfers are kept per cluster, so the session's endpoint is reduced to its cluster
    // name to serve as the second half of the filter.
    const std::string cluster = solana::cluster_from_rpc_url(session::session_rpc_endpoint());
    command::OrderedJson answer = command::OrderedJson::array();
    for (const PendingTransfer& pending : TRY(pending_transfers_from(from, cluster))) {
        command::OrderedJson row = command::OrderedJson::object();
        row["signature"] = pending.transfer.signature;
        row["to"] = pending.transfer.to;
        row["mint"] = pending.transfer.mint;
        row["symbol"] = pending.transfer.symbol;
        row["amount"] = pending.transfer.amount;
        row["token_decimals"] = pending.transfer.token_decimals;
        answer.push_back(std::move(row));
    }
    return answer;
}

command::CommandResult settle_pending_transfer_command(const command::Call<SETTLE_ONE_ARGS>& call) {
    const std::string signature = call.args.text("signature");
    // The manager itself is dropped; the call is here for its error, which must come before the
    // request to the node.
    TRY(TransactionManager::create());
    const Settlement settlement = TRY(settle_pending_transfer(session::session_rpc_client(), signature));
    // The answer is a bare JSON string such as "logged", not an object with a field.
    return command::OrderedJson(std::string(settlement_text(settlement)));
}

}  // namespace pelmor::transaction

namespace pelmor::transaction {

command::CommandResult settle_pending_sends_command(const command::Call<command::NO_ARGS>&) {
    // Refused before the node is asked when no database is unsealed.
    TRY(TransactionManager::create());
    // This to_json takes the counts of the settlement, not the vector of sends that the overload
    // below turns into rows.
    return to_json(TRY(settle_pending_sends(session::session_rpc_client())));
}

command::CommandResult settle_pending_send_command(const command::Call<SETTLE_ONE_ARGS>& call) {
    const std::string signature = call.args.text("signature");
    TRY(TransactionManager::create());
    // Sends have their own result type: SendSettlement reads "landed" where a transfer's
    // Settlement reads "logged".
    const SendSettlement settlement = TRY(settle_pending_send(session::session_rpc_client(), signature));
    return command::OrderedJson(std::string(settlement_text(settlement)));
}

// The signer and the cluster are left out of the rows. The details go in as nested JSON, not as
// quoted text.
command::OrderedJson to_json(const std::vector<PendingSend>& sends) {
    command::OrderedJson answer = command::OrderedJson::array();
    for (const PendingSend& pending : sends) {
        command::OrderedJson row = command::OrderedJson::object();
        row["signature"] = pending.signature;
        row["kind"] = send_kind_text(pending.hold.kind);
        row["subject"] = pending.hold.subject;
        row["details"] = pending.details;
        answer.push_back(std::move(row));
    }
    return answer;
}

}  // namespace pelmor::transaction
