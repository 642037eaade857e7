// The token-account commands through dispatch: events, answers, the log row and the warning lines.
#include "account_fixture.h"
#include "domains/token/solana_helpers.h"

namespace pelmor::account::testing {
namespace {

using nlohmann::json;
using solana::Keypair;
using solana::Pubkey;

class AccountCommandTest : public AccountChainTest {
protected:
    static std::string create_input(const std::string& wallet, const Pubkey& mint, const char* program = nullptr) {
        json input = {{"walletId", wallet}, {"mint", mint.to_base58()}};
        if (program != nullptr)
            input["program"] = program;
        return json{{"input", input}}.dump();
    }
    static std::string freeze_args(const std::string& wallet, const Pubkey& account, const Pubkey& mint) {
        return json{{"walletId", wallet}, {"tokenAccount", account.to_base58()}, {"mint", mint.to_base58()}}.dump();
    }
};

using Stages = std::vector<std::string>;

TEST_F(AccountCommandTest, CreateAccountReportsItsStages) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair wallet = test_chain::funded_keypair(m_url);
    add_wallet("w1", wallet.pubkey().to_base58(), &wallet);
    add_wallet("watch", Keypair::generate().pubkey().to_base58());
    const auto mint = test_chain::create_mint(m_url, authority, 6, solana::token_2022_program_id());

    auto outcome = invoke("create_account", create_input("w1", mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    const auto answer = app::OrderedJson::parse(outcome.answer);
    EXPECT_EQ(answer["ata"], token::associated_token_address(wallet.pubkey(), mint.mint, mint.token_program).to_base58());
    EXPECT_EQ(answer["program"], mint.token_program.to_base58());
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting", "account-create-progress:done"}));

    // The array form behaves as the object form.
    outcome = invoke("create_account", json{{"input", {"w1", mint.mint.to_base58(), nullptr}}}.dump());
    EXPECT_TRUE(outcome.ok) << outcome.answer;

    // A failure of the chain work comes after "error"; wallet failures after "starting" only.
    outcome = invoke("create_account", create_input("w1", Keypair::generate().pubkey()));
    EXPECT_EQ(outcome.answer.rfind("Internal error: mint info: AccountNotFound: pubkey=", 0), 0u);
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting", "account-create-progress:error"}));
    outcome = invoke("create_account", create_input("nobody", mint.mint));
    EXPECT_EQ(outcome.answer, "Wallet not found: nobody");
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting"}));
    outcome = invoke("create_account", create_input("watch", mint.mint));
    EXPECT_EQ(outcome.answer, "Wallet not found: watch");

    // Arguments that do not decode: the shell's argument error and no event.
    outcome = invoke("create_account", json{{"input", {"w1"}}}.dump());
    EXPECT_EQ(outcome.answer,
              "invalid args `input` for command `create_account`: invalid length 1, expected struct "
              "CreateAtaFrontendInput with 3 elements");
    EXPECT_TRUE(outcome.stages.empty());

    session::clear_session();
    outcome = invoke("create_account", create_input("w1", mint.mint));
    EXPECT_EQ(outcome.answer, "This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting"}));
}

TEST_F(AccountCommandTest, FreezeAndThawCommands) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair stranger = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    add_wallet("auth", authority.pubkey().to_base58(), &authority);
    add_wallet("stranger", stranger.pubkey().to_base58(), &stranger);
    add_wallet("holder", holder.pubkey().to_base58(), &holder);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const Pubkey account = test_chain::mint_to_owner(m_url, authority, mint, holder.pubkey(), 3);
    ASSERT_EQ(invoke("sync_all_accounts", "{}").answer, "null");
    const auto frozen = [&] {
        return count("SELECT is_frozen FROM accounts WHERE ata_address = ?1", {account.to_base58()});
    };

    auto outcome = invoke("freeze_account", freeze_args("auth", account, mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_TRUE(json::parse(outcome.answer).is_string());
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:done"}));
    EXPECT_EQ(frozen(), 1);

    outcome = invoke("thaw_account", freeze_args("stranger", account, mint.mint));
    EXPECT_EQ(outcome.answer.rfind("Internal error: send: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:error"}));
    EXPECT_EQ(frozen(), 1);

    outcome = invoke("thaw_account", freeze_args("auth", account, mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:done"}));
    EXPECT_EQ(frozen(), 0);

    outcome = invoke("freeze_account", json{{"walletId", "auth"}, {"mint", "m"}}.dump());
    EXPECT_EQ(outcome.answer,
              "invalid args `tokenAccount` for command `freeze_account`: command freeze_account missing required key "
              "tokenAccount");
    EXPECT_TRUE(outcome.stages.empty());
}

}  // namespace
}  // namespace pelmor::account::testing
