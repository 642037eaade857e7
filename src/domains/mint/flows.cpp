/*
 * Runs the on-chain mint commands against the session's node. Each sending flow first turns its
 * input into hooks that describe the send to be held, then moves that input into the network call
 * together with the hooks, so the hooks must be built first. Creation and minting more report
 * stages through events, while the authority change and the supply look-up only answer. After a
 * creation that paid out to a recipient, the new token account is also written to the local
 * database.
 */
#include "domains/mint/flows.h"

#include "core/text.h"
#include "core/warning.h"
#include "domains/account/errors.h"
#include "domains/account/manager.h"
#include "domains/mint/manager.h"
#include "domains/transaction/held_sends.h"
#include "platform/solana/cluster.h"
#include "session/command_steps.h"

namespace pelmor::mint {
namespace {

// Shared by the direct emits and by with_stages, so the stages of one creation arrive under one
// name.
constexpr std::string_view CREATE_EVENT = "mint-create-progress";
constexpr std::string_view MORE_EVENT = "mint-more-progress";

using transaction::SendDescription;
using transaction::SendKind;

// Absent text becomes null, while an empty text stays "".
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// A raw amount as text: a JSON number would lose digits above 2^53 on the page.
nlohmann::ordered_json amount_text(std::optional<uint64_t> amount) {
    // Zero is an amount and becomes "0"; only an absent one is null. 9007199254740993 keeps its
    // last digit as text, where a double would round it to 9007199254740992.
    return amount ? nlohmann::ordered_json(std::to_string(*amount)) : nlohmann::ordered_json(nullptr);
}

// Every creation by one signer is one hold: a second would pay for a second mint. The new mint is
// known once the transaction is signed: it signs beside its payer, the transaction's second key.
solana::SendHooks creation_kept(const solana::RpcClient& client, const CreateMintInput& input) {
    // Both values are copied out here and captured by value: the lambda below runs at signing,
    // when the caller has already moved the input away.
    const nlohmann::ordered_json decimals = input.decimals;
    const nlohmann::ordered_json supply = amount_text(input.initial_supply);
    return transaction::keeping_send(
        "mint_create_onchain", solana::cluster_from_rpc_url(client.url()),
        [decimals, supply](const solana::Transaction& transaction) {
            const auto& keys = transaction.message.account_keys;
            // Key 0 pays and key 1 is the mint. A transaction with fewer than two keys gets an
            // empty mint text instead of a read past the end.
            return SendDescription{SendKind::MintCreate,
                                   "",
                                   {{"mint", keys.size() > 1 ? keys[1].to_base58() : std::string()},
                                    {"decimals", decimals},
                                    {"initial_supply", supply}}};
        });
}

// Held per mint: its authority minting the same again while the first may land mints twice.
solana::SendHooks minting_kept(const solana::RpcClient& client, const MintToExistingInput& input) {
    // Trimmed, so that one mint typed with and without blanks falls under the same hold. It is an
    // owned copy because the input is moved away later.
    const std::string mint(trim_unicode(input.mint));
    // Everything described here is known before signing, so a ready description is passed instead
    // of a function.
    return transaction::keeping_send(
        "mint_mint_to_existing", solana::cluster_from_rpc_url(client.url()),
        SendDescription{SendKind::MintMore,
                        mint,
                        {{"mint", mint},
                         {"amount", amount_text(input.amount)},
                         {"decimals", input.decimals ? nlohmann::ordered_json(*input.decimals) : nlohmann::ordered_json(nullptr)},
                         {"recipient_owner", text_or_null(input.recipient_owner)}}});
}

// Held per mint, whichever authority: a change may take the signer's authority away.
solana::SendHooks authority_change_kept(const solana::RpcClient& client, const SetMintAuthorityInput& input) {
    const std::string mint(trim_unicode(input.mint));
    // No new authority and a blank one such as "   " both mean removal, and both are described as
    // null.
    const bool removed = !input.new_authority || is_blank(*input.new_authority);
    return transaction::keeping_send(
        "mint_set_mint_authority", solana::cluster_from_rpc_url(client.url()),
        SendDescription{SendKind::MintAuthority,
                        mint,
                        {{"mint", mint},
                         {"authority_type", input.authority_type},
                         {"new_authority", removed ? nlohmann::ordered_json(nullptr) : text_or_null(input.new_authority)}}});
}

}  // namespace

Result<CreateMintResult> create_mint_onchain(const command::AppHandle& app, solana::RpcClient client,
                                             const sqlite::ConnectionSource& connections, CreateMintInput input) {
    // Read now because the input is moved into the network call; the account row needs the
    // decimals afterwards.
    const uint8_t decimals = input.decimals;
    app.emit(CREATE_EVENT, "starting");
    const solana::SendHooks hooks = creation_kept(client, input);
    // LeftToCaller keeps with_stages from sending "done", since the account row is still to be
    // written. A failure returns from here, so neither "db_upsert" nor "done" follows it.
    const CreatedMint created = TRY(session::with_stages(
        app, {CREATE_EVENT, session::DoneStage::LeftToCaller},
        [&] { return create_mint_with_supply(client, std::move(input), hooks); }));
    // Without a recipient account there is no row to record, and the "db_upsert" stage is left
    // out.
    if (created.result.recipient_ata) {
        app.emit(CREATE_EVENT, "db_upsert");
        // Recording the account follows the mint's creation and never undoes it.
        auto recorded = [&]() -> Status<AccountError> {
            // TRY returns from the lambda, not from the command, so a database that cannot be
            // opened ends in the warning below like a failed write.
            const sqlite::SharedConnection connection = TRY(connections());
            return account::upsert_account_for_owner_pubkey(
                *connection, created.recipient,
                account::AccountUpsert{*created.result.recipient_ata, created.result.mint, created.result.program, 0,
                                       decimals, false, account::ORIGIN_INTERNAL});
        }();
        if (!recorded)
            warn("upsert_account_for_owner_pubkey after mint create failed: " + recorded.error().display());
    }
    app.emit(CREATE_EVENT, "done");
    return created.result;
}

Result<MintToExistingResult> mint_more_onchain(const command::AppHandle& app, solana::RpcClient client,
                                               MintToExistingInput input) {
    app.emit(MORE_EVENT, "starting");
    // Must precede the call below, whose lambda moves the input away.
    const solana::SendHooks hooks = minting_kept(client, input);
    return session::with_stages(app, {MORE_EVENT}, [&] { return mint_to_existing(client, std::move(input), hooks); });
}

Status<Error> change_authority_onchain(const solana::RpcClient& client, SetMintAuthorityInput input) {
    const solana::SendHooks hooks = authority_change_kept(client, input);
    return set_mint_authority(client, std::move(input), hooks);
}

Result<MintOnchainInfo> onchain_info(const solana::RpcClient& client, std::string_view address) {
    // A view into the caller's text, so nothing is copied; the error message quotes the trimmed
    // form.
    const std::string_view trimmed = trim_unicode(address);
    auto mint = solana::Pubkey::parse(trimmed);
    if (!mint)
        return fail_text("invalid mint address " + shown_value(trimmed, Quote::Backtick) + ": " + mint.error().message);
    // The node is asked only once the address has parsed as a key.
    const solana::TokenAmount supply = TRY(fetch_token_supply(client, mint.value()));
    return onchain_info_from_supply(mint.value(), supply);
}

}  // namespace pelmor::mint
