#pragma once
// The steps of the swap commands between their arguments and the aggregator: the order request
// passes the trimmed texts on; execution loads the wallet's key from the unsealed database, signs
// the order's transaction in the wallet's own signature slot and hands it to the aggregator with
// the order's request id.
//
// The key pair lives only inside `execute_order` and is wiped when it ends. Any thread may call
// these; a task may, as they wait on the network through ultra/net.

#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/ultra/net.h"
#include "domains/ultra/records.h"
#include "platform/solana/keypair.h"

namespace pelmor::ultra {

// The wallet, input mint and output mint are trimmed (Unicode white space) and otherwise sent as
// given: no text is parsed as a key, and an amount of 0 is asked for like any other.
[[nodiscard]] Result<UltraOrderFull, UltraError> get_order(OrderRequest request);

// Signs the order's transaction (base64 of a legacy or version 0 transaction, Unicode white
// space around it ignored) with `signer`, who must be one of its required signers; answers the
// signed transaction as base64. Only the signer's slot changes; the message is signed as it came.
// Fails with UltraError Sign ("sign tx: ...") before anything is sent.
[[nodiscard]] Result<std::string, UltraError> sign_order_transaction(std::string_view transaction_base64,
                                                                     const solana::Keypair& signer);

// Loads the wallet's key (Wallet errors: the session's text, "Wallet not found: ID" also for a
// watch-only wallet, the database's text; Sign for a stored key that is not a Solana key pair),
// signs the transaction and posts it with `request_id`.
[[nodiscard]] Result<UltraExecuteResponse, UltraError> execute_order(std::string_view wallet_id,
                                                                     std::string_view transaction_base64,
                                                                     std::string_view request_id);

}  // namespace pelmor::ultra
