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

namespace {

// A transaction asked about: its signature and the last block height at which it can land.
struct Asked {
    std::string_view signature;
    uint64_t last_valid_block_height = 0;
};

Asked asked_of(const PendingTransfer& pending) {
    return {pending.transfer.signature, pending.last_valid_block_height};
}

Asked asked_of(const PendingSend& pending) { return {pending.signature, pending.last_valid_block_height}; }

// The verdict on each of `chosen` (sends to `client`'s cluster), asked in one round: the node's
// block height, then the statuses of their signatures with its transaction history.
template <typename Pending>
Result<std::vector<Verdict>> verdicts_of(const solana::RpcClient& client, const std::vector<Pending>& chosen) {
    const uint64_t height = TRY(client.get_block_height());
    // A stored text that is no signature can never be asked about; it is dropped.
    std::vector<Verdict> verdicts(chosen.size(), Verdict::Drop);
    std::vector<size_t> readable;
    std::vector<solana::Signature> signatures;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (auto signature = solana::Signature::parse(asked_of(chosen[i]).signature)) {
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
            verdicts[i] =
                verdict_of(statuses[k - first], height, asked_of(chosen[i]).last_valid_block_height, client.commitment());
        }
    }
    return verdicts;
}

// Writes each verdict through a connection taken now: a logout while the node was asked is seen
// here. Counts what it did into `settled`.
Status<Error> apply(const std::vector<PendingTransfer>& chosen, const std::vector<Verdict>& verdicts,
                    SettledTransfers& settled) {
    const TransactionManager manager = TRY(TransactionManager::create());
    for (size_t i = 0; i < chosen.size(); ++i) {
        const OutgoingTransfer& transfer = chosen[i].transfer;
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
    return {};
}

// As `apply` for sends: a landed and a dropped send are both forgotten, its outcome being known.
Status<Error> apply_to_sends(const std::vector<PendingSend>& chosen, const std::vector<Verdict>& verdicts,
                             SettledSends& settled) {
    const TransactionManager manager = TRY(TransactionManager::create());
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (verdicts[i] == Verdict::Keep) {
            ++settled.pending;
            continue;
        }
        TRY(manager.forget_pending_send(chosen[i].signature));
        ++(verdicts[i] == Verdict::Log ? settled.landed : settled.dropped);
    }
    return {};
}

// The pending ones of `client`'s cluster in `all`; the others are counted in `elsewhere`.
template <typename Pending, typename ClusterOf>
std::vector<Pending> of_cluster(std::vector<Pending> all, const solana::RpcClient& client, ClusterOf cluster_of,
                                size_t& elsewhere) {
    const std::string cluster = solana::cluster_from_rpc_url(client.url());
    std::vector<Pending> chosen;
    for (Pending& pending : all)
        if (cluster_of(pending) == cluster)
            chosen.push_back(std::move(pending));
    elsewhere = all.size() - chosen.size();
    return chosen;
}

}  // namespace

Result<SettledTransfers> settle_pending_transfers(const solana::RpcClient& client) {
    SettledTransfers settled;
    const std::vector<PendingTransfer> asked =
        of_cluster(TRY(TRY(TransactionManager::create()).pending()), client,
                   [](const PendingTransfer& p) -> const std::string& { return p.transfer.cluster; }, settled.pending);
    if (asked.empty())
        return settled;
    const std::vector<Verdict> verdicts = TRY(verdicts_of(client, asked));
    TRY(apply(asked, verdicts, settled));
    return settled;
}

std::string_view settlement_text(Settlement settlement) {
    switch (settlement) {
    case Settlement::Logged:
        return "logged";
    case Settlement::Dropped:
        return "dropped";
    case Settlement::Pending:
        break;
    }
    return "pending";
}

Result<Settlement> settle_pending_transfer(const solana::RpcClient& client, std::string_view signature) {
    const TransactionManager manager = TRY(TransactionManager::create());
    const std::vector<PendingTransfer> all = TRY(manager.pending());
    const auto found = std::ranges::find_if(all, [&](const PendingTransfer& p) { return p.transfer.signature == signature; });
    if (found == all.end())
        return TRY(manager.logged(signature)) ? Settlement::Logged : Settlement::Dropped;
    if (found->transfer.cluster != solana::cluster_from_rpc_url(client.url()))
        return Settlement::Pending;
    const std::vector<PendingTransfer> chosen = {*found};
    const std::vector<Verdict> verdicts = TRY(verdicts_of(client, chosen));
    SettledTransfers settled;
    TRY(apply(chosen, verdicts, settled));
    return settled.logged > 0 ? Settlement::Logged : settled.dropped > 0 ? Settlement::Dropped : Settlement::Pending;
}

Result<std::vector<PendingTransfer>> pending_transfers_from(std::string_view from, std::string_view cluster) {
    std::vector<PendingTransfer> all = TRY(TRY(TransactionManager::create()).pending());
    std::erase_if(all, [&](const PendingTransfer& p) { return p.transfer.from != from || p.transfer.cluster != cluster; });
    return all;
}

std::optional<std::string> unsettled_transfer_refusal(std::string_view from, std::string_view cluster) {
    auto pending = pending_transfers_from(from, cluster);
    if (!pending)
        return "no transfer is sent while it cannot be known whether an earlier one from this wallet may still land: "
               "the pending transfers could not be read (" +
               pending.error().display() + ")";
    if (pending.value().empty())
        return std::nullopt;
    return unsettled_transfer_text(pending.value().front().transfer.signature);
}

command::OrderedJson to_json(const SettledSends& settled) {
    command::OrderedJson json = command::OrderedJson::object();
    json["landed"] = settled.landed;
    json["dropped"] = settled.dropped;
    json["pending"] = settled.pending;
    return json;
}

Result<SettledSends> settle_pending_sends(const solana::RpcClient& client) {
    SettledSends settled;
    const std::vector<PendingSend> asked =
        of_cluster(TRY(TRY(TransactionManager::create()).pending_sends()), client,
                   [](const PendingSend& p) -> const std::string& { return p.cluster; }, settled.pending);
    if (asked.empty())
        return settled;
    const std::vector<Verdict> verdicts = TRY(verdicts_of(client, asked));
    TRY(apply_to_sends(asked, verdicts, settled));
    return settled;
}

std::string_view settlement_text(SendSettlement settlement) {
    switch (settlement) {
    case SendSettlement::Landed:
        return "landed";
    case SendSettlement::Dropped:
        return "dropped";
    case SendSettlement::Pending:
        break;
    }
    return "pending";
}

Result<SendSettlement> settle_pending_send(const solana::RpcClient& client, std::string_view signature) {
    const std::vector<PendingSend> all = TRY(TRY(TransactionManager::create()).pending_sends());
    const auto found = std::ranges::find_if(all, [&](const PendingSend& p) { return p.signature == signature; });
    if (found == all.end()) {
        // Settled before, by its own answer or an earlier settlement: the chain tells which.
        auto parsed = solana::Signature::parse(signature);
        if (!parsed)
            return SendSettlement::Dropped;
        const std::vector<solana::Signature> one = {parsed.value()};
        const auto statuses = TRY(client.get_signature_statuses(one, solana::StatusSearch::History));
        const bool landed = !statuses.empty() && statuses.front() && statuses.front()->err.is_null();
        return landed ? SendSettlement::Landed : SendSettlement::Dropped;
    }
    if (found->cluster != solana::cluster_from_rpc_url(client.url()))
        return SendSettlement::Pending;
    const std::vector<PendingSend> chosen = {*found};
    const std::vector<Verdict> verdicts = TRY(verdicts_of(client, chosen));
    SettledSends settled;
    TRY(apply_to_sends(chosen, verdicts, settled));
    return settled.landed > 0 ? SendSettlement::Landed
           : settled.dropped > 0 ? SendSettlement::Dropped
                                 : SendSettlement::Pending;
}

Result<std::vector<PendingSend>> pending_sends_of(std::string_view signer, std::string_view cluster) {
    std::vector<PendingSend> all = TRY(TRY(TransactionManager::create()).pending_sends());
    std::erase_if(all, [&](const PendingSend& p) { return p.hold.signer != signer || p.cluster != cluster; });
    return all;
}

}  // namespace pelmor::transaction
