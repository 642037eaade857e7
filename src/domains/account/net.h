#pragma once
// The blocking chain work of the token-account commands: creating an associated token account,
// freezing or thawing a token account, and transferring tokens. Each asks the node of the RPC
// client it is given, signs with the wallet's keypair, sends and waits for confirmation, then
// records the effect in the `accounts` table through a connection it takes from its
// ConnectionSource only then: a database closed while the work waited on the network is not
// written to, and the work fails (or, for the transfer, warns) with the text of taking it.
//
// Each blocks its thread for the network and the database. Secret keys are taken as text, parsed into a wiped keypair and never echoed.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command/invoke.h"
#include "core/errors.h"
#include "core/result.h"
#include "domains/account/errors.h"
#include "domains/account/inputs.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/send.h"
#include "platform/sqlite/connection.h"

namespace pelmor::account {

// The beginning of a failed read of a mint's account, which the page reads to tell a node that
// could not be reached (app/error_prefixes.h).
inline constexpr std::string_view MINT_INFO_PREFIX = "mint info: ";

// The trimmed text as a public key, or Internal "FIELD: invalid pubkey `TEXT`: REASON".
[[nodiscard]] Result<solana::Pubkey, AccountError> parse_pubkey_field(std::string_view field, std::string_view text);

// The wallet's keypair from its stored secret text (trimmed). The failure never repeats the
// secret: Internal "secret key is not a base58 Solana keypair: REASON".
[[nodiscard]] Result<solana::Keypair, AccountError> keypair_from_secret(std::string_view secret_key);

// Fetches the latest blockhash, signs the instructions with `signer` as the fee payer and only
// signer, sends and waits for confirmation (telling `hooks`): SendFailed "blockhash: ", "sign tx: "
// or "send: " and the client's text, "send: outcome unknown for signature ..." when the wait
// ended without knowing whether the transaction landed.
[[nodiscard]] Result<solana::Signature, AccountError> sign_and_send(const solana::RpcClient& client,
                                                                   std::span<const solana::Instruction> instructions,
                                                                   const solana::Keypair& signer,
                                                                   const solana::SendHooks& hooks = {});

// The token program that owns the mint's account: Internal "mint info: ..." when the account
// cannot be read, "mint owner ID ist kein SPL Token Programm" for any other owner.
[[nodiscard]] Result<solana::Pubkey, AccountError> token_program_of_mint(const solana::RpcClient& client,
                                                                        const solana::Pubkey& mint);

struct CreateAtaRequest {
    std::string_view secret_key;
    std::string owner;
    std::string mint;
    std::optional<std::string> program;
};

// All base58 texts; `program` is the token program's id.
struct CreateAtaResult {
    std::string signature;
    std::string ata;
    std::string owner;
    std::string mint;
    std::string program;
};

[[nodiscard]] command::OrderedJson to_json(const CreateAtaResult& result);

// Creates (idempotently) the owner's associated token account for the mint, paid and signed by
// the secret key's wallet, and records it with origin "local-create". The token program is the
// mint's owner; when that cannot be learnt, a given `program` text decides ("2022" or classic)
// and without one the lookup's error ends the work.
// `hooks` are told around the send (platform/solana/send.h).
[[nodiscard]] Result<CreateAtaResult, AccountError> create_ata_for_owner(const solana::RpcClient& client,
                                                                         const sqlite::ConnectionSource& connections,
                                                                         const CreateAtaRequest& request,
                                                                         const solana::SendHooks& hooks = {});

enum class FreezeAction { Freeze, Thaw };

struct FreezeRequest {
    std::string_view secret_key;
    std::string token_account;
    std::string mint;
    FreezeAction action = FreezeAction::Freeze;
};

// Freezes or thaws the token account with the wallet as the mint's freeze authority, then marks
// every row of that address. Answers the signature. `hooks` are told around the send.
[[nodiscard]] Result<std::string, AccountError> set_token_account_frozen(const solana::RpcClient& client,
                                                                        const sqlite::ConnectionSource& connections,
                                                                        const FreezeRequest& request,
                                                                        const solana::SendHooks& hooks = {});

// The raw amount of a transfer: amount_ui × 10^decimals, exactly (`exact_raw_amount`). Internal
// "amount_ui must be > 0", "decimals too large", "computed raw amount invalid" (also for a
// product that rounds to 0, which would send nothing), "amount out of range", "amount_ui A has
// more fraction digits than decimals D" for an amount that no count of smallest units is, or
// "amount_ui A at decimals D has more digits than a number holds exactly: ..." for one the JSON
// number cannot tell from its neighbours (9007199254740993 at 0 decimals).
[[nodiscard]] Result<uint64_t, AccountError> raw_transfer_amount(double amount_ui, uint8_t decimals);

// Sends the raw amount from `from_token_account` to the recipient's associated account (created
// in the same transaction when missing) through the node of `client`, paid and signed by the
// sender wallet whose keys it reads itself. Once confirmed, the two accounts it touched are read
// again in one request and written for their owners' wallets where they changed: the rest of
// either party's accounts is not read. A failure of that is one "warning: " line on `warnings`
// for the party and not the transfer's failure.
// Answers the signature and the cluster of `client`'s endpoint, so that the session's RPC URL
// changing while the transfer waits does not change it.
struct TokenTransferReceipt {
    std::string signature;
    std::string cluster;
};
// `hooks` are told around the send (platform/solana/send.h).
[[nodiscard]] Result<TokenTransferReceipt, AccountError> execute_token_transfer(
    const solana::RpcClient& client, const sqlite::ConnectionSource& connections, const TokenTransferInput& input,
    std::ostream& warnings, const solana::SendHooks& hooks = {});

}  // namespace pelmor::account
