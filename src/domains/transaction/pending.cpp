/*
 * Settles pending records against the chain: it reads them from the database, asks a node for its
 * block height and the signatures' statuses, turns each answer into a Verdict, and then writes the
 * verdicts back. The steps are templates over a "book", Transfers or Sends, which supplies the
 * record type, its accessors and what finalizing means. The public functions choose the book and
 * translate verdicts into their own settlement values. No database write happens until every
 * status request of the round has succeeded.
 */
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

// Finalized means landed without an error, Drop means the record can go without having landed
// successfully, and Keep means the outcome is still open.
enum class Verdict { Finalized, Drop, Keep };

// A status that has not reached the commitment gives Keep at any height, since the transaction has
// been seen. With no status, the height decides: for a last valid height of 1000, a node at 1000
// gives Keep because that block may still hold it, and a node at 1001 gives Drop.
Verdict verdict_of(const std::optional<solana::SignatureStatus>& status, uint64_t height, uint64_t last_valid,
                   solana::Commitment commitment) {
    if (status && status->satisfies(commitment))
        return status->err.is_null() ? Verdict::Finalized : Verdict::Drop;
    // The height was read before the status: past the last valid height, no block that could
    // still hold the transaction is missing from what the node answered.
    if (!status && height > last_valid)
        return Verdict::Drop;
    return Verdict::Keep;
}

// What settling needs of one kind of pending record: the transfers, whose finalized ones get their
// log row, and the other sends, which are only forgotten once their outcome is known.
struct Transfers {
    using Pending = PendingTransfer;
    using Settled = SettledTransfers;
    static Result<std::vector<Pending>> read(const TransactionManager& manager) { return manager.pending(); }
    static const std::string& signature(const Pending& pending) { return pending.transfer.signature; }
    static const std::string& cluster(const Pending& pending) { return pending.transfer.cluster; }
    static size_t& finalized(Settled& settled) { return settled.logged; }
    // The log row is written before the pending record is deleted. If the write fails, the record
    // stays and a later settlement tries again; in the other order a failure between the two would
    // lose the transfer from both places.
    static Status<Error> finalize(const TransactionManager& manager, const Pending& pending) {
        TRY(manager.upsert(log_entry_of(pending.transfer)));
        return forget(manager, pending);
    }
    static Status<Error> forget(const TransactionManager& manager, const Pending& pending) {
        return manager.forget_pending(pending.transfer.signature);
    }
};

struct Sends {
    using Pending = PendingSend;
    using Settled = SettledSends;
    static Result<std::vector<Pending>> read(const TransactionManager& manager) { return manager.pending_sends(); }
    static const std::string& signature(const Pending& pending) { return pending.signature; }
    static const std::string& cluster(const Pending& pending) { return pending.cluster; }
    static size_t& finalized(Settled& settled) { return settled.landed; }
    // These sends get no log row, so landing and dropping do the same to the database and differ
    // only in which counter goes up.
    static Status<Error> finalize(const TransactionManager& manager, const Pending& pending) {
        return forget(manager, pending);
    }
    static Status<Error> forget(const TransactionManager& manager, const Pending& pending) {
        return manager.forget_pending_send(pending.signature);
    }
};

// The verdict on each of `chosen` (sent to `client`'s cluster), asked in one round: the node's
// block height, then the statuses of their signatures with its transaction history.
template <typename Book>
Result<std::vector<Verdict>> verdicts_of(const solana::RpcClient& client,
                                         const std::vector<typename Book::Pending>& chosen) {
    // Must stay ahead of the status requests: verdict_of reads a missing status together with a
    // passed height as expiry, and a height read afterwards could cover blocks the statuses did
    // not.
    const uint64_t height = TRY(client.get_block_height());
    // A stored text that is no signature can never be asked about; it is dropped.
    std::vector<Verdict> verdicts(chosen.size(), Verdict::Drop);
    // `readable[k]` is the index in `chosen` of `signatures[k]`. If the second of three records
    // does not parse, `readable` is {0, 2}, and the answer for `signatures[1]` goes to
    // `verdicts[2]`.
    std::vector<size_t> readable;
    std::vector<solana::Signature> signatures;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (auto signature = solana::Signature::parse(Book::signature(chosen[i]))) {
            readable.push_back(i);
            signatures.push_back(signature.value());
        }
    }
    // Splits the signatures into requests within the limit: 600 of them go out as 256, 256 and 88.
    // A failed request ends the round with its error, so no partial verdicts are returned.
    for (size_t first = 0; first < signatures.size(); first += MAX_STATUSES_PER_REQUEST) {
        const size_t end = std::min(signatures.size(), first + MAX_STATUSES_PER_REQUEST);
        const std::vector<solana::Signature> batch(signatures.begin() + first, signatures.begin() + end);
        const auto statuses = TRY(client.get_signature_statuses(batch, solana::StatusSearch::History));
        // Here `k` counts over all signatures while `statuses` starts again at 0 for each batch,
        // hence `k - first`: in the second batch, k = 256 reads `statuses[0]`.
        for (size_t k = first; k < end; ++k) {
            const size_t i = readable[k];
            verdicts[i] =
                verdict_of(statuses[k - first], height, chosen[i].last_valid_block_height, client.commitment());
        }
    }
    return verdicts;
}

// Writes each verdict through a connection taken now: a logout while the node was asked is seen
// here. Counts what it did into `settled`.
template <typename Book>
Status<Error> apply(const std::vector<typename Book::Pending>& chosen, const std::vector<Verdict>& verdicts,
                    typename Book::Settled& settled) {
    const TransactionManager manager = TRY(TransactionManager::create());
    // `verdicts` runs parallel to `chosen`. A failed write returns at once: records handled before
    // it stay handled, and the rest remain pending for a later settlement. Counters go up after
    // the write they stand for.
    for (size_t i = 0; i < chosen.size(); ++i) {
        switch (verdicts[i]) {
        case Verdict::Finalized:
            TRY(Book::finalize(manager, chosen[i]));
            ++Book::finalized(settled);
            break;
        case Verdict::Drop:
            TRY(Book::forget(manager, chosen[i]));
            ++settled.dropped;
            break;
        case Verdict::Keep:
            ++settled.pending;
            break;
        }
    }
    return {};
}

// Settles every pending record of `client`'s cluster; those of other clusters count as pending.
template <typename Book>
Result<typename Book::Settled> settle_all(const solana::RpcClient& client) {
    std::vector<typename Book::Pending> all = TRY(Book::read(TRY(TransactionManager::create())));
    const std::string cluster = solana::cluster_from_rpc_url(client.url());
    std::vector<typename Book::Pending> asked;
    // Another cluster's record must not be put to this node, which would not know its signature
    // and could pass its last valid height, so the record would be dropped although the send may
    // have landed elsewhere.
    for (auto& pending : all)
        if (Book::cluster(pending) == cluster)
            asked.push_back(std::move(pending));
    typename Book::Settled settled;
    // Starts from the records not asked about, and apply adds those with Keep: of 5 records with 3
    // asked and 1 of these kept, `pending` ends at 3. Moving elements out of `all` leaves its size
    // as it was.
    settled.pending = all.size() - asked.size();
    // With nothing to ask, the node is not contacted at all.
    if (asked.empty())
        return settled;
    const std::vector<Verdict> verdicts = TRY(verdicts_of<Book>(client, asked));
    TRY(apply<Book>(asked, verdicts, settled));
    return settled;
}

// What became of the one record of `signature`, settled as settle_all does; none when it is no
// longer pending (settled before).
template <typename Book>
Result<std::optional<Verdict>> settle_one(const solana::RpcClient& client, std::string_view signature) {
    // The pending records are read whole and searched by signature, so a signature that is not
    // there costs no request to the node.
    const std::vector<typename Book::Pending> all = TRY(Book::read(TRY(TransactionManager::create())));
    const auto found = std::ranges::find_if(all, [&](const auto& p) { return Book::signature(p) == signature; });
    if (found == all.end())
        return std::optional<Verdict>();
    // A record of another cluster is reported as still open and left untouched, because this
    // client cannot judge it.
    if (Book::cluster(*found) != solana::cluster_from_rpc_url(client.url()))
        return std::optional<Verdict>(Verdict::Keep);
    const std::vector<typename Book::Pending> chosen = {*found};
    const std::vector<Verdict> verdicts = TRY(verdicts_of<Book>(client, chosen));
    // apply needs somewhere to count, but the counts are not used here; the single verdict is the
    // answer.
    typename Book::Settled settled;
    TRY(apply<Book>(chosen, verdicts, settled));
    return std::optional<Verdict>(verdicts.front());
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
    return settle_all<Transfers>(client);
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

// When no pending record is left, the log decides: a row for the signature means it was logged,
// and its absence is reported as dropped, which is also the answer for a signature that was not
// known before.
Result<Settlement> settle_pending_transfer(const solana::RpcClient& client, std::string_view signature) {
    const std::optional<Verdict> verdict = TRY(settle_one<Transfers>(client, signature));
    if (!verdict)
        return TRY(TRY(TransactionManager::create()).logged(signature)) ? Settlement::Logged : Settlement::Dropped;
    return *verdict == Verdict::Finalized ? Settlement::Logged
           : *verdict == Verdict::Drop    ? Settlement::Dropped
                                          : Settlement::Pending;
}

// Filters after reading all pending transfers, which keeps their order, so the first one left is
// the oldest match.
Result<std::vector<PendingTransfer>> pending_transfers_from(std::string_view from, std::string_view cluster) {
    std::vector<PendingTransfer> all = TRY(TRY(TransactionManager::create()).pending());
    std::erase_if(all, [&](const PendingTransfer& p) { return p.transfer.from != from || p.transfer.cluster != cluster; });
    return all;
}

// An empty optional means a transfer may go ahead. A failed read gives a refusal rather than an
// empty answer, since an earlier transfer could be pending unseen.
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

Result<SettledSends> settle_pending_sends(const solana::RpcClient& client) { return settle_all<Sends>(client); }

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

// Sends leave no log row, so once the pending record is gone the chain has to be asked again,
// whereas settle_pending_transfer can look in the log.
Result<SendSettlement> settle_pending_send(const solana::RpcClient& client, std::string_view signature) {
    const std::optional<Verdict> verdict = TRY(settle_one<Sends>(client, signature));
    if (verdict)
        return *verdict == Verdict::Finalized ? SendSettlement::Landed
               : *verdict == Verdict::Drop    ? SendSettlement::Dropped
                                              : SendSettlement::Pending;
    // Settled before, by its own answer or an earlier settlement: the chain tells which.
    auto parsed = solana::Signature::parse(signature);
    // A text that does not parse as a signature cannot name a transaction on the chain, so it is
    // answered without a request.
    if (!parsed)
        return SendSettlement::Dropped;
    const std::vector<solana::Signature> one = {parsed.value()};
    const auto statuses = TRY(client.get_signature_statuses(one, solana::StatusSearch::History));
    // The checks run in this order so that neither an empty list nor an empty status is
    // dereferenced. A status carrying an error counts as dropped, as does a signature the node
    // does not know.
    const bool landed = !statuses.empty() && statuses.front() && statuses.front()->err.is_null();
    return landed ? SendSettlement::Landed : SendSettlement::Dropped;
}

// Matches signer and cluster but not kind or subject, so one wallet can have several entries here,
// each under a different hold.
Result<std::vector<PendingSend>> pending_sends_of(std::string_view signer, std::string_view cluster) {
    std::vector<PendingSend> all = TRY(TRY(TransactionManager::create()).pending_sends());
    std::erase_if(all, [&](const PendingSend& p) { return p.hold.signer != signer || p.cluster != cluster; });
    return all;
}

}  // namespace pelmor::transaction
