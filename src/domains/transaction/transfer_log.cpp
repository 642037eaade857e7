/*
 * Carries an outgoing transfer through its log states: kept as pending before the send, then
 * either logged and forgotten, or only forgotten. Each function makes its own TransactionManager
 * from the current session, so a logout between two steps shows up as a failure of the later one.
 * Only keeping returns its failure to the caller; the others warn.
 */
#include "domains/transaction/transfer_log.h"

#include <string>

#include "core/warning.h"
#include "domains/transaction/manager.h"

namespace pelmor::transaction {
namespace {

// The warnings use this fixed text in place of the manager's own error; keep_pending_transfer
// reports the actual reason.
constexpr std::string_view MANAGER_FAILED = "TransactionManager::new() failed";

}  // namespace

// The sender fills both watched_address and from_address. raw_data stays unset, so the row holds
// NULL there.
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
    // Forgetting comes last: if it fails, the row is already written, and a later settlement
    // upserts the same signature and sender again without adding a second row.
    if (auto status = manager.value().forget_pending(transfer.signature); !status)
        warn(std::string(command) + " pending transfer not forgotten: " + status.error().display());
}

std::string unsettled_transfer_text(std::string_view signature) {
    return "a transfer from this wallet may still land: its outcome is unknown (signature " + std::string(signature) +
           "); no other transfer is sent from it until that one is settled (finalized, or expired without landing)";
}

// Both ways of failing to keep the transfer share one wording, which tells the user that nothing
// was sent.
Status<Error> keep_pending_transfer(const OutgoingTransfer& transfer, uint64_t last_valid_block_height) {
    const auto not_kept = [](const Error& reason) {
        return fail_text("the transfer was not sent: it could not be kept among the pending transfers, where it must "
                         "be while its outcome is unknown (" + reason.display() + ")");
    };
    auto manager = TransactionManager::create();
    if (!manager)
        return not_kept(manager.error());
    // Three outcomes: an error means it was not kept, a signature names the pending transfer that
    // blocks this one, and an empty optional means it is kept and may go out.
    auto holding = manager.value().keep_pending_unless_held(PendingTransfer{transfer, last_valid_block_height});
    if (!holding)
        return not_kept(holding.error());
    if (holding.value())
        return fail_text(unsettled_transfer_text(*holding.value()));
    return {};
}

void forget_pending_transfer(std::string_view command, std::string_view signature) {
    auto manager = TransactionManager::create();
    // The failure is wrapped as Status<Error> so that both branches have one type and a missing
    // manager reaches the same warning as a failed delete.
    auto status = manager ? manager.value().forget_pending(signature)
                          : Status<Error>(fail_text(std::string(MANAGER_FAILED)));
    if (!status)
        warn(std::string(command) + " pending transfer not forgotten: " + status.error().display());
}

}  // namespace pelmor::transaction
