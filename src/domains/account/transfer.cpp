// The blocking token transfer; it reads the sender's keys itself and re-reads the accounts it touched.
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "domains/account/errors.h"
#include "domains/account/net.h"
#include "domains/account/sync.h"
#include "domains/wallet/signing.h"
#include "platform/solana/cluster.h"
#include "platform/solana/instruction.h"
#include "core/warning.h"

namespace pelmor::account {
namespace {

// An account the transfer touched, re-read for the wallets of `owner`; `role` names it in the
// warning when that fails.
struct TouchedAccount {
    std::string_view role;
    solana::Pubkey owner;
    solana::Pubkey address;
};

// Writes the row of one re-read account: none when the node holds no account there (its row
// stays, as a synchronization leaves an account it no longer finds). The connection is taken only
// now, so a database closed while the transfer waited is not written to.
Status<AccountError> write_touched(const sqlite::ConnectionSource& connections, const TouchedAccount& touched,
                                   const std::optional<solana::KeyedParsedAccount>& account) {
    if (!account || account->encoded)
        return {};
    // The symbol only orders the writes of a whole listing: none is needed for one row.
    TokenAccountRow row = TRY(read_token_account_row(touched.owner, *account, MintLookup{}));
    const sqlite::SharedConnection connection = TRY(connections());
    return write_owner_rows(*connection, touched.owner.to_base58(), {std::move(row)});
}

// The re-reading after the transfer: only the accounts it touched, in one request, each written
// for its owner's wallets when it changed. A failure is a warning for that party, never the
// transfer's: "warning: sync_wallet_accounts_to_db(ROLE KEY) failed: TEXT".
void reread_touched(const solana::RpcClient& client, const sqlite::ConnectionSource& connections,
                    std::span<const TouchedAccount> touched, std::ostream& warnings) {
    std::vector<solana::Pubkey> addresses;
    for (const TouchedAccount& party : touched)
        addresses.push_back(party.address);
    auto accounts = client.get_multiple_parsed_accounts(addresses);
    for (size_t i = 0; i < touched.size(); ++i) {
        const Status<AccountError> status =
            accounts ? write_touched(connections, touched[i], accounts.value()[i])
                     : Status<AccountError>(fail(AccountError::internal("get_multiple_accounts: " + accounts.error().message)));
        if (!status)
            warn("sync_wallet_accounts_to_db(" + std::string(touched[i].role) + " " + touched[i].owner.to_base58() +
                     ") failed: " + status.error().display(),
                 warnings);
    }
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

    const TouchedAccount touched[] = {{"sender", sender.pubkey(), source}, {"recipient", recipient, destination}};
    reread_touched(client, connections, touched, warnings);
    return TokenTransferReceipt{signature.to_base58(), solana::cluster_from_rpc_url(client.url())};
}

}  // namespace pelmor::account
