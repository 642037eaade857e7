#include "domains/transaction/transfer_log.h"

#include <string>

#include "core/warning.h"
#include "domains/transaction/manager.h"

namespace pelmor::transaction {
namespace {

constexpr std::string_view MANAGER_FAILED = "TransactionManager::new() failed";

}  // namespace

TransactionLogEntry log_entry_of(const OutgoingTransfer& transfer) {
    TransactionLogEntry entry;
    entry.tx_id = transfer.signature;
    entry.watched_address = transfer.from;
    entry.mint = transfer.mint;
    entry.symbol = transfer.symbol;
    entry.network = "solana";
    entry.direction = "out";
    entry.status = "success";
    entry.amount = transfer.amount;
    entry.network_fee = transfer.network_fee;
    entry.provider_fee = transfer.provider_fee;
    entry.native_fee_symbol = "SOL";
    entry.token_decimals = transfer.token_decimals;
    entry.from_address = transfer.from;
    entry.to_address = transfer.to;
    entry.timestamp = transfer.timestamp;
    entry.internal = false;
    entry.note = transfer.note;
    entry.cluster = transfer.cluster;
    return entry;
}

void log_outgoing_transfer(std::string_view command, const OutgoingTransfer& transfer) {
    auto manager = TransactionManager::create();
    if (!manager) {
        warn(std::string(command) + " DB log skipped: " + std::string(MANAGER_FAILED));
        return;
    }
    if (auto status = manager.value().upsert(log_entry_of(transfer)); !status) {
        warn(std::string(command) + " DB log failed: " + status.error().display());
        return;
    }
    if (auto status = manager.value().forget_pending(transfer.signature); !status)
        warn(std::string(command) + " pending transfer not forgotten: " + status.error().display());
}

void keep_pending_transfer(std::string_view command, const OutgoingTransfer& transfer,
                           uint64_t last_valid_block_height) {
    auto manager = TransactionManager::create();
    auto status = manager ? manager.value().keep_pending(PendingTransfer{transfer, last_valid_block_height})
                          : Status<Error>(fail_text(std::string(MANAGER_FAILED)));
    if (!status)
        warn(std::string(command) + " pending transfer not kept: " + status.error().display());
}

void forget_pending_transfer(std::string_view command, std::string_view signature) {
    auto manager = TransactionManager::create();
    auto status = manager ? manager.value().forget_pending(signature)
                          : Status<Error>(fail_text(std::string(MANAGER_FAILED)));
    if (!status)
        warn(std::string(command) + " pending transfer not forgotten: " + status.error().display());
}

}  // namespace pelmor::transaction
