#pragma once
// The steps of the swap commands between their arguments and the aggregator: the order request
// passes the trimmed texts on and remembers the order it answers with the request; execution
// loads the wallet's key from the unsealed database, finds the fetched order that the transaction
// and request id belong to, refuses an order that is not what was asked, previews the transaction
// on a mainnet node against the request (ultra/order_check), signs it in the wallet's own
// signature slot, hands it to the aggregator with the order's request id, and reads what became
// of it from that node.
//
// The key pair lives only inside `execute_order` and is wiped when it ends. Any thread may call
// these; a task may, as they wait on the network through ultra/net.

#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/ultra/errors.h"
#include "domains/ultra/net.h"
#include "domains/ultra/order_check.h"
#include "domains/ultra/records.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

// The beginnings of the reads of the order check that may fail on the node, which the page reads
// to tell a node that could not be reached (app/error_prefixes.h).
inline constexpr std::string_view UNREADABLE_ACCOUNT_PREFIX = "the account {key} could not be read: ";
inline constexpr std::string_view UNREADABLE_LOOKUP_TABLES_PREFIX = "its address lookup tables could not be read: ";
inline constexpr std::string_view UNREADABLE_ACCOUNT_RENT_PREFIX = "the rent of a token account could not be read: ";

// The wallet, input mint and output mint are trimmed (Unicode white space) and otherwise sent as
// given: no text is parsed as a key, and an amount of 0 is asked for like any other.
[[nodiscard]] Result<UltraOrderFull, UltraError> get_order(const http::Transport& aggregator, OrderRequest request);

// The order's transaction (base64 of a legacy or version 0 transaction, Unicode white space
// around it ignored) when `signer` is one of its required signers; UltraError Sign
// ("sign tx: ...") otherwise.
[[nodiscard]] Result<solana::VersionedTransaction, UltraError> read_order_transaction(
    std::string_view transaction_base64, const solana::Pubkey& signer);

// Previews `transaction` on `client`'s node with the accounts it names and signs it for nothing
// but `trade` (ultra/order_check): refused (UltraError Mismatch) unless its effect on what
// `wallet` controls is exactly that trade; also when its accounts cannot be read (the text names
// the account) or its simulation fails. The check trusts that node's answers.
[[nodiscard]] Status<UltraError> check_order_transaction(const solana::RpcClient& client,
                                                         const solana::VersionedTransaction& transaction,
                                                         const solana::Pubkey& wallet, const Trade& trade);

// Loads the wallet's key (Wallet errors: the session's text, "Wallet not found: ID" also for a
// watch-only wallet, the database's text; Sign for a stored key that is not a Solana key pair or
// a transaction it cannot sign), checks the transaction against the order fetched with
// `request_id` (Mismatch: no such order holds the transaction, the order's terms cannot be read
// or differ from what was asked, or the preview refuses it), signs it and posts it with
// `request_id` through `aggregator`. Nothing is sent to the aggregator before the check passes;
// the check's simulation goes through `client`, a mainnet node.
//
// The aggregator holds the signed transaction once it is posted, whatever it answers, so the
// answer is the node's: the swap's signature (the transaction's first, verified as its fee
// payer's; the aggregator's answer may only name it where the aggregator signs last) is confirmed
// on `client` as every send is, and answered with status "Success", or "Failed" with the chain's
// reason (it failed on chain, or its blockhash expired unused). An aggregator error, time-out or
// dropped connection after the post, or a wait without a final status, is an error whose text
// says that the outcome is unknown and names the signature to look up.
[[nodiscard]] Result<UltraExecuteResponse, UltraError> execute_order(const http::Transport& aggregator,
                                                                     const solana::RpcClient& client,
                                                                     std::string_view wallet_id,
                                                                     std::string_view transaction_base64,
                                                                     std::string_view request_id);

}  // namespace pelmor::ultra
