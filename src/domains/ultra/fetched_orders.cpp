/*
 * Keeps, in memory, the orders that get_order received, so that execute_order can find the one a
 * request id and transaction belong to before it signs. Entries are matched by SHA-256 digests of
 * both, and one mutex guards the shared queue. Nothing is written to disk, so an order fetched
 * before a restart is not found.
 */
#include "domains/ultra/fetched_orders.h"

#include <array>
#include <deque>
#include <mutex>

#include "core/text.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/hash.h"

namespace pelmor::ultra {
namespace {

using Digest = std::array<uint8_t, crypto::SHA256_SIZE>;

Digest digest_of(std::span<const uint8_t> bytes) {
    Digest digest{};
    crypto::sha256(digest, bytes);
    return digest;
}

Digest digest_of(std::string_view text) {
    return digest_of(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// `unreadable_reason` has a meaning only while `terms` is empty.
struct KeptOrder {
    Digest request_id;
    Digest transaction;
    AskedOrder asked;
    std::optional<OrderTerms> terms;
    std::string unreadable_reason;
};

std::mutex s_mutex;
std::deque<KeptOrder> s_orders;

}  // namespace

void remember_fetched_order(const UltraOrderFull& order, const AskedOrder& asked) {
    if (!order.transaction || !order.requestId)
        return;
    // The digest covers the decoded bytes, because the lookup hashes the serialized transaction
    // and not its base64 text.
    auto wire = crypto::base64_decode(trim_unicode(*order.transaction));
    if (!wire)
        return;
    KeptOrder fetched{digest_of(*order.requestId), digest_of(wire.value()), asked, std::nullopt, {}};
    // An order with unreadable terms is still kept, so that its execution is refused with that
    // reason and not as an order never fetched.
    if (auto terms = order_terms(order))
        fetched.terms = terms.value();
    else
        fetched.unreadable_reason = terms.error().message;
    // Decoding and hashing are done by now, so the lock covers only the queue.
    const std::lock_guard lock(s_mutex);
    s_orders.push_back(std::move(fetched));
    // Each call adds one entry, so one removal restores the bound: the 65th order pushes out the
    // oldest.
    if (s_orders.size() > MAX_FETCHED_ORDERS)
        s_orders.pop_front();
}

std::optional<FetchedOrder> find_fetched_order(std::string_view request_id, std::span<const uint8_t> wire) {
    const Digest request = digest_of(request_id);
    const Digest transaction = digest_of(wire);
    const std::lock_guard lock(s_mutex);
    // The latest first: an order fetched again answers as it came last.
    for (auto it = s_orders.rbegin(); it != s_orders.rend(); ++it) {
        if (it->request_id != request || it->transaction != transaction)
            continue;
        if (it->terms)
            return FetchedOrder{it->asked, *it->terms};
        return FetchedOrder{it->asked, fail_text(it->unreadable_reason)};
    }
    return std::nullopt;
}

}  // namespace pelmor::ultra
