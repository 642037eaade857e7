/*
 * Builds the hooks that store a record of a send before it goes out and remove it once its outcome
 * is reported. keeping_send wraps the caller's hooks: the keep hook turns the signed transaction
 * into a PendingSend and hands it to keep, whose error becomes the refusal, while the failed and
 * confirmed hooks both end in forget. The records live in the session's database, reached through
 * a new TransactionManager on each call.
 */
#include "domains/transaction/held_sends.h"

#include <memory>

#include "core/clock.h"
#include "core/warning.h"
#include "domains/transaction/manager.h"

namespace pelmor::transaction {
namespace {

// What the refusal names as the send that holds the next one.
std::string held_send_words(SendKind kind, std::string_view subject) {
    const std::string named(subject);
    switch (kind) {
    case SendKind::MintMore:
        return "minting more of mint " + named + " by this wallet";
    // The subject is not named here, so refusals for different subjects differ only by their
    // signature.
    case SendKind::MintCreate:
        return "a mint's creation by this wallet";
    case SendKind::AccountCreate:
        return "the creation of this wallet's token account for mint " + named;
    case SendKind::AccountFreeze:
        return "a freeze or thaw of token account " + named + " by this wallet";
    case SendKind::MintAuthority:
        return "an authority change of mint " + named + " by this wallet";
    case SendKind::PoolExecute:
        break;
    }
    return "a pool execution by this wallet";
}

// Success means the record was written. An unavailable database or a failed write gives the
// not_kept text, and a signature in `holding` means another send has the hold and nothing was
// written.
Status<Error> keep(const PendingSend& pending) {
    const auto not_kept = [](const Error& reason) {
        return fail_text("the transaction was not sent: it could not be kept among the pending sends, where it must "
                         "be while its outcome is unknown (" + reason.display() + ")");
    };
    auto manager = TransactionManager::create();
    if (!manager)
        return not_kept(manager.error());
    auto holding = manager.value().keep_pending_send_unless_held(pending);
    if (!holding)
        return not_kept(holding.error());
    if (holding.value())
        return fail_text(unsettled_send_text(pending.hold.kind, pending.hold.subject, *holding.value()));
    return {};
}

// Returns nothing, because the send's outcome is already settled when this runs: a failure to
// delete the record is only warned about, and the record then goes on holding later sends until a
// settlement removes it.
void forget(std::string_view command, const solana::Signature& signature) {
    auto manager = TransactionManager::create();
    auto status = manager ? manager.value().forget_pending_send(signature.to_base58())
                          : Status<Error>(fail(manager.error()));
    if (!status)
        warn(std::string(command) + " pending send not forgotten: " + status.error().display());
}

}  // namespace

std::string unsettled_send_text(SendKind kind, std::string_view subject, std::string_view signature) {
    return "an earlier send may still land (" + held_send_words(kind, subject) + "): its outcome is unknown (signature " +
           std::string(signature) +
           "); no other such send is made until that one is settled (finalized, or expired without landing)";
}

solana::SendHooks keeping_send(std::string_view command, std::string cluster,
                               std::function<SendDescription(const solana::Transaction&)> describe,
                               solana::SendHooks others) {
    solana::SendHooks hooks = std::move(others);
    // The capture moves the old hook out before the assignment replaces it, so the new hook owns
    // the earlier one and can call it. An error from the earlier hook returns before anything is
    // recorded.
    hooks.keep = [earlier = std::move(hooks.keep), cluster = std::move(cluster), describe = std::move(describe)](
                     const solana::Sending& sending, const solana::Transaction& transaction) -> Status<Error> {
        if (earlier)
            TRY(earlier(sending, transaction));
        SendDescription description = describe(transaction);
        PendingSend pending;
        pending.signature = sending.signature.to_base58();
        // The first account key of a Solana message is its fee payer, which is what makes the hold
        // one per paying wallet.
        pending.hold = SendHold{description.kind, transaction.message.account_keys.front().to_base58(),
                                std::move(description.subject)};
        pending.details = std::move(description.details);
        pending.cluster = cluster;
        pending.timestamp = unix_seconds_now();
        pending.last_valid_block_height = sending.last_valid_block_height;
        return keep(pending);
    };
    // The hooks can outlive the caller's view, so each takes its own copy of the name.
    const std::string name(command);
    hooks.failed = [earlier = std::move(hooks.failed), name](const solana::Signature& signature) {
        if (earlier)
            earlier(signature);
        forget(name, signature);
    };
    hooks.confirmed = [earlier = std::move(hooks.confirmed), name](const solana::Signature& signature) {
        if (earlier)
            earlier(signature);
        forget(name, signature);
    };
    return hooks;
}

solana::SendHooks keeping_send(std::string_view command, std::string cluster, SendDescription description,
                               solana::SendHooks others) {
    // Returns a copy on each call, so the hook can run more than once with the same description.
    return keeping_send(
        command, std::move(cluster), [description = std::move(description)](const solana::Transaction&) { return description; },
        std::move(others));
}

}  // namespace pelmor::transaction
