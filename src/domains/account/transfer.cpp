// The blocking token transfer; it reads the sender's keys itself and re-synchronizes both parties.
#include <ostream>

#include "domains/account/errors.h"
#include "domains/account/net.h"
#include "domains/account/sync.h"
#include "domains/wallet/signing.h"
#include "platform/solana/cluster.h"
#include "platform/solana/instruction.h"
#include "core/warning.h"

namespace pelmor::account {
namespace {

// The re-synchronization after the transfer: its failure is a warning, never the transfer's. Its
// first use of the database is the mint list, so a database closed while the transfer waited fails
// there.
Status<AccountError> resync_owner(const solana::RpcClient& client, const sqlite::ConnectionSource& connections,
                                  std::string_view owner) {
    auto connection = connections();
    if (!connection)
        return fail(mint_list_failure(connection.error().display()));
    return sync_wallet_accounts_to_db(**connection, client, owner);
}

void resync(const solana::RpcClient& client, const sqlite::ConnectionSource& connections, std::string_view role,
            const std::string& owner, std::ostream& warnings) {
    auto status = resync_owner(client, connections, owner);
    if (!status)
        warn("sync_wallet_accounts_to_db(" + std::string(role) + " " + owner + ") failed: " + status.error().display(),
             warnings);
}

}  // namespace

Result<TokenTransferReceipt, AccountError> execute_token_transfer(const solana::RpcClient& client,
                                                                  const sqlite::ConnectionSource& connections,
                                                                  const TokenTransferInput& input,
                                                                  std::ostream& warnings,
                                                                  const solana::SendHooks& hooks) {
    const uint64_t raw_amount = TRY(raw_transfer_amount(input.amount_ui, input.decimals));
    auto keypair = wallet::load_signing_keypair(input.sender_wallet_id);
    if (!keypair && keypair.error().vault)
        return fail(*std::move(keypair).error().vault);
    if (!keypair)
        return fail(AccountError::internal("secret key is not a base58 Solana keypair: " + keypair.error().key_reason));
    const solana::Keypair sender = std::move(keypair).value();
    const solana::Pubkey mint = TRY(parse_pubkey_field("mint", input.mint));
    const solana::Pubkey recipient = TRY(parse_pubkey_field("recipient_pubkey", input.recipient_pubkey));
    const solana::Pubkey source = TRY(parse_pubkey_field("from_token_account", input.from_token_account));
    const solana::Pubkey program = solana::token_program_id(input.program);
    const solana::Pubkey destination = solana::associated_token::address(recipient, mint, program);
    const solana::Instruction instructions[] = {
        solana::associated_token::create_idempotent(sender.pubkey(), destination, recipient, mint, program),
        // Checked: the program refuses decimals that are not the mint's, so an amount counted in a
        // list's wrong decimals never moves a power of ten too much.
        solana::token::transfer_checked(program, source, mint, destination, sender.pubkey(), raw_amount, input.decimals),
    };
    const solana::Signature signature = TRY(sign_and_send(client, instructions, sender, hooks));

    resync(client, connections, "sender", sender.pubkey().to_base58(), warnings);
    resync(client, connections, "recipient", recipient.to_base58(), warnings);
    return TokenTransferReceipt{signature.to_base58(), solana::cluster_from_rpc_url(client.url())};
}

}  // namespace pelmor::account
