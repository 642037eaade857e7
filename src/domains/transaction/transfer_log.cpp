#include "domains/transaction/transfer_log.h"


#include "core/warning.h"
#include "domains/transaction/manager.h"

namespace pelmor::transaction {

void log_outgoing_transfer(std::string_view command, const OutgoingTransfer& transfer) {
    auto manager = TransactionManager::create();
    if (!manager) {
        warn(std::string(command) + " DB log skipped: TransactionManager::new() failed");
        return;
    }
    TransactionLogEntry entry;
    entry.tx_id = transfer.signature;
    entry.watched_address = transfer.from;
    entry.mint = transfer.mint;
    entry.symbol = transfer.symbol;
    entry.network = "solana";
    entry.direction = "out";
    entry.status = "success";
    entry.amount = transfer.amount;
    entry.network_fee = 0;
    entry.provider_fee = transfer.provider_fee;
    entry.native_fee_symbol = "SOL";
    entry.token_decimals = transfer.token_decimals;
    entry.from_address = transfer.from;
    entry.to_address = transfer.to;
    entry.timestamp = transfer.timestamp;
    entry.internal = false;
    entry.note = transfer.note;
    entry.cluster = transfer.cluster;
    auto status = manager.value().upsert(entry);
    if (!status)
        warn(std::string(command) + " DB log failed: " + status.error().display());
}


}  // namespace pelmor::transaction
