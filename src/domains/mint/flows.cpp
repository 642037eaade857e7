#include "domains/mint/flows.h"

#include "core/text.h"
#include "core/warning.h"
#include "domains/account/errors.h"
#include "domains/account/manager.h"
#include "domains/mint/manager.h"
#include "session/command_steps.h"

namespace pelmor::mint {
namespace {

constexpr std::string_view CREATE_EVENT = "mint-create-progress";
constexpr std::string_view MORE_EVENT = "mint-more-progress";

}  // namespace

Result<CreateMintResult> create_mint_onchain(const command::AppHandle& app, solana::RpcClient client,
                                             const sqlite::ConnectionSource& connections, CreateMintInput input) {
    const uint8_t decimals = input.decimals;
    app.emit(CREATE_EVENT, "starting");
    const CreatedMint created = TRY(session::with_stages(
        app, {CREATE_EVENT, session::DoneStage::LeftToCaller},
        [&] { return create_mint_with_supply(client, std::move(input)); }));
    if (created.result.recipient_ata) {
        app.emit(CREATE_EVENT, "db_upsert");
        // Recording the account follows the mint's creation and never undoes it.
        auto recorded = [&]() -> Status<AccountError> {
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
    return session::with_stages(app, {MORE_EVENT}, [&] { return mint_to_existing(client, std::move(input)); });
}

Result<MintOnchainInfo> onchain_info(const solana::RpcClient& client, std::string_view address) {
    const std::string_view trimmed = trim_unicode(address);
    auto mint = solana::Pubkey::parse(trimmed);
    if (!mint)
        return fail_text("invalid mint address " + shown_value(trimmed, Quote::Backtick) + ": " + mint.error().message);
    const solana::TokenAmount supply = TRY(fetch_token_supply(client, mint.value()));
    return onchain_info_from_supply(mint.value(), supply);
}

}  // namespace pelmor::mint
