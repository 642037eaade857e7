#pragma once
// The sends other than transfers kept from just before their transaction goes out until their
// outcome is known, as the transfers are (transfer_log.h): a mint, an account's creation, a freeze
// or thaw, an authority's change, a pool's execution. While one may still land, the next send of
// its hold (the same kind by the same signer for the same subject, SendHold) is refused: the user
// who presses again after "outcome unknown" pays twice, or mints twice, when both land. The records
// outlive the page and the program; the pending ones are settled against the chain by
// settle_pending_sends and settle_pending_send (pending.h).
//
// Keeping a send is the guard, so a send that cannot be kept does not go out. Any thread may use
// the hooks; they block on the database.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "domains/transaction/records.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

namespace pelmor::transaction {

// A send as its sender describes it: its kind, the subject it is held for, and what it does (a JSON
// object for the page; the members depend on the kind).
struct SendDescription {
    SendKind kind = SendKind::MintMore;
    std::string subject;
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
};

// `others` with the hooks of solana::sign_and_send that keep the send to `cluster` (that of the
// endpoint it goes to): `keep` records it with its fee payer as signer, refusing (nothing goes out)
// while another send of its hold to the cluster is pending, with unsettled_send_text of that one
// (the check and the write are one step, so of two sends at once only one is kept), or when the
// records cannot be read or written ("the transaction was not sent: it could not be kept among the
// pending sends, ..."); `failed` and `confirmed` forget it, warning "COMMAND pending send not
// forgotten: REASON" when they cannot (a settlement forgets it later). `describe` is asked once the
// transaction is signed, so that what the send makes itself (a new mint's address) can be named.
// The hooks of `others` run first.
[[nodiscard]] solana::SendHooks keeping_send(std::string_view command, std::string cluster,
                                             std::function<SendDescription(const solana::Transaction&)> describe,
                                             solana::SendHooks others = {});
[[nodiscard]] solana::SendHooks keeping_send(std::string_view command, std::string cluster,
                                             SendDescription description, solana::SendHooks others = {});

// The refusal of a send while the send of `signature` of the same kind and subject may still land.
[[nodiscard]] std::string unsettled_send_text(SendKind kind, std::string_view subject, std::string_view signature);

}  // namespace pelmor::transaction
