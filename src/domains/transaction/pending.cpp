#include "domains/transaction/pending.h"

#include <algorithm>
#include <vector>

#include "domains/transaction/manager.h"
#include "domains/transaction/transfer_log.h"
#include "platform/solana/cluster.h"

namespace pelmor::transaction {
namespace {

// The most signatures one getSignatureStatuses request may name.
constexpr size_t MAX_STATUSES_PER_REQUEST = 256;

enum class Verdict { Log, Drop, Keep };

Verdict verdict_of(const std::optional<solana::SignatureStatus>& status, uint64_t height, uint64_t last_valid,
                   solana::Commitment commitment) {
    if (status && status->satisfies(commitment))
        return status->err.is_null() ? Verdict::Log : Verdict::Drop;
    // The height was read before the status: past the last valid height, no block that could
    // still hold the transaction is missing from what the node answered.
    if (!status && height > last_valid)
        return Verdict::Drop;
    return Verdict::Keep;
}

}  // namespace

command::OrderedJson to_json(const SettledTransfers& settled) {
    command::OrderedJson json = command::OrderedJson::object();
    json["logged"] = settled.logged;
    json["dropped"] = settled.dropped;
    json["pending"] = settled.pending;
    return json;
}

Result<SettledTransfers> settle_pending_transfers(const solana::RpcClient& client) {
    std::vector<PendingTransfer> all = TRY(TRY(TransactionManager::create()).pending());
    const std::string cluster = solana::cluster_from_rpc_url(client.url());
    std::vector<PendingTransfer> asked;
    for (PendingTransfer& pending : all)
        if (pending.transfer.cluster == cluster)
            asked.push_back(std::move(pending));
    SettledTransfers settled;
    settled.pending = all.size() - asked.size();
    if (asked.empty())
        return settled;

    const uint64_t height = TRY(client.get_block_height());
    // A stored text that is no signature can never be asked about; it is dropped.
    std::vector<Verdict> verdicts(asked.size(), Verdict::Drop);
    std::vector<size_t> readable;
    std::vector<solana::Signature> signatures;
    for (size_t i = 0; i < asked.size(); ++i) {
        if (auto signature = solana::Signature::parse(asked[i].transfer.signature)) {
            readable.push_back(i);
            signatures.push_back(signature.value());
        }
    }
    for (size_t first = 0; first < signatures.size(); first += MAX_STATUSES_PER_REQUEST) {
        const size_t end = std::min(signatures.size(), first + MAX_STATUSES_PER_REQUEST);
        const std::vector<solana::Signature> batch(signatures.begin() + first, signatures.begin() + end);
        const auto statuses = TRY(client.get_signature_statuses(batch, solana::StatusSearch::History));
        for (size_t k = first; k < end; ++k) {
            const size_t i = readable[k];
            verdicts[i] = verdict_of(statuses[k - first], height, asked[i].last_valid_block_height, client.commitment());
        }
    }

    // Written through a connection taken now: a logout while the node was asked is seen here.
    const TransactionManager manager = TRY(TransactionManager::create());
    for (size_t i = 0; i < asked.size(); ++i) {
        const OutgoingTransfer& transfer = asked[i].transfer;
        switch (verdicts[i]) {
        case Verdict::Log:
            TRY(manager.upsert(log_entry_of(transfer)));
            TRY(manager.forget_pending(transfer.signature));
            ++settled.logged;
            break;
        case Verdict::Drop:
            TRY(manager.forget_pending(transfer.signature));
            ++settled.dropped;
            break;
        case Verdict::Keep:
            ++settled.pending;
            break;
        }
    }
    return settled;
}

}  // namespace pelmor::transaction
