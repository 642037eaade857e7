// The token accounts and transfer pages in the real window, against the real back end, the local
// test chain and a loopback stand-in for the swap aggregator: a wallet's token account is shown,
// frozen and unfrozen; an account is created for a listed mint; tokens are sent to a wallet that
// has no account for them yet; SOL is sent with its USDC estimate, the recipient receiving the
// amount less the provider fee; and a transfer held by the chain raises the still-processing
// notice and completes once released. The tests run in order on one program; each leaves the
// window where the next one starts.
//
// Secret keys made here go to the back end through the command driver and are never printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "invoke_driver.h"
#include "testing/loopback_server.h"
#include "page_helpers.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "test_chain.h"
#include "webdriver.h"

namespace pelmor::testing {
namespace {

using namespace std::chrono_literals;
using page::button;
using page::card;
using page::field;
using page::DIALOG;

constexpr const char* PASSWORD = "Tokens-Pa55!";
constexpr const char* KEY_FIELD = "//form//input[@type='password']";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;
constexpr uint64_t PROVIDER_FEE_LAMPORTS = 150'000;
// The aggregator's answer to every quote: 15 USDC in its smallest unit.
constexpr const char* QUOTE_BODY = R"({"inAmount":"500000000","outAmount":"15000000","priceImpactPct":"0"})";

// The tab panel on show, and one of its bordered sections by heading.
const std::string ACTIVE_TAB = "//*[@role='tabpanel'][@aria-labelledby=//*[@role='tab'][@aria-selected='true']/@id]";
std::string section(const std::string& heading) { return ACTIVE_TAB + "//div[h4[normalize-space(.)='" + heading + "']]"; }
std::string in_dialog(const std::string& xpath) { return std::string(DIALOG) + xpath; }
std::string option(const std::string& label) { return "//*[@role='option'][normalize-space(.)='" + label + "']"; }
std::string in_card(const std::string& title, const std::string& label) {
    return card(title) + "//button[@aria-label='" + label + "' or normalize-space(.)='" + label + "']";
}

class TokenPagesE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* app = std::getenv("PELMOR_APP");
        if (app == nullptr || std::getenv("PELMOR_INVOKE") == nullptr)
            return;
        s_data_dir = std::filesystem::temp_directory_path() / ("pelmor-e2e-tokens-" + std::to_string(::getpid()));
        std::filesystem::remove_all(s_data_dir);
        std::filesystem::create_directories(s_data_dir);
        s_chain_url = test_chain::new_url("devnet");
        s_aggregator = std::make_unique<LoopbackServer>();
        s_aggregator->answer_with(ScriptedAnswer::json(200, QUOTE_BODY));
        prepare_chain();
        create_database();

        page::set_program_environment(s_data_dir);
        ::setenv("PELMOR_AGGREGATOR_ORIGIN", s_aggregator->origin().c_str(), 1);
        ::setenv("PELMOR_FEE_RECEIVER", s_fee_receiver.c_str(), 1);
        ::setenv("PELMOR_RPC_DEVNET", s_chain_url.c_str(), 1);
        ::setenv("PELMOR_RPC_TESTNET", test_chain::new_url("testnet").c_str(), 1);
        ::setenv("PELMOR_RPC_MAINNET", test_chain::new_url("mainnet").c_str(), 1);
        std::cout << "screenshots: " << page::screenshot_dir().string() << std::endl;
        s_driver = std::make_unique<WebDriver>();
        s_driver->start(app);
        page::wait_for_page(driver());
        driver().set_window_size(1280, 900);
        log_in();
    }

    static void TearDownTestSuite() {
        page::end_program(s_driver, s_data_dir);
        s_aggregator.reset();
    }

    void SetUp() override {
        if (s_driver == nullptr)
            GTEST_SKIP() << "PELMOR_APP or PELMOR_INVOKE not set";
    }

    void TearDown() override {
        if (s_driver == nullptr || !HasFailure())
            return;
        try {
            page::save_screenshot(driver(), std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        } catch (const std::runtime_error& error) {
            std::cerr << "no picture of the failure: " << error.what() << std::endl;
        }
    }

    static WebDriver& driver() { return *s_driver; }

    // The sender holds SOL, 5 tokens of a mint whose mint and freeze authority it is, and nothing
    // of a second listed mint; the fee receiver already holds the rent-exempt minimum.
    static void prepare_chain() {
        solana::Keypair sender = test_chain::funded_keypair(s_chain_url, 10 * LAMPORTS_PER_SOL);
        s_sender_secret = sender.secret_to_base58();
        s_sender = sender.pubkey().to_base58();
        solana::Keypair receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        s_receiver_secret = receiver.secret_to_base58();
        s_receiver = receiver.pubkey().to_base58();
        s_fee_receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL).pubkey().to_base58();

        const auto held = test_chain::create_mint(s_chain_url, sender, 6, solana::spl_token_program_id(), sender.pubkey());
        s_held_mint = held.mint.to_base58();
        s_sender_account = test_chain::mint_to_owner(s_chain_url, sender, held, sender.pubkey(), 5'000'000).to_base58();
        s_receiver_account =
            solana::associated_token::address(receiver.pubkey(), held.mint, held.token_program).to_base58();
        const auto listed = test_chain::create_mint(s_chain_url, sender, 2, solana::spl_token_program_id());
        s_listed_mint = listed.mint.to_base58();
        s_created_account =
            solana::associated_token::address(sender.pubkey(), listed.mint, listed.token_program).to_base58();
    }

    static Json command(const std::string& name, Json args) { return Json{{"cmd", name}, {"args", std::move(args)}}; }

    static InvokeRun invoke(const std::vector<Json>& commands) {
        std::vector<std::string> lines;
        for (const Json& c : commands)
            lines.push_back(c.dump());
        return run_pelmor_invoke(lines, "PELMOR_DATA_DIR='" + s_data_dir.string() + "' PELMOR_RPC_DEVNET='" + s_chain_url +
                                            "' PELMOR_AGGREGATOR_ORIGIN='http://127.0.0.1:9'");
    }

    // The database, its box, the two wallets with their keys and the mint list, made by the back
    // end itself through the command driver. Answers are checked, never printed (they may echo keys).
    static void create_database() {
        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        // Creating the database leaves it sealed: each run unseals it first.
        const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}});
        InvokeRun first = invoke({command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}}),
                                  unseal, command("wallet_box_create", {{"title", "Tokens"}, {"description", ""}}),
                                  command("wallet_box_list", Json::object())});
        ASSERT_EQ(first.exit_code, 0);
        ASSERT_EQ(first.lines.size(), 4u);
        ASSERT_TRUE(first.lines[3].contains("ok") && first.lines[3]["ok"].size() == 1u) << "no box was made";
        const std::string box_id = first.lines[3]["ok"][0]["id"];

        InvokeRun second = invoke({
            unseal,
            command("wallet_import_with_secret", {{"boxId", box_id}, {"title", "Sender"}, {"description", ""}, {"base58Secret", s_sender_secret}}),
            command("wallet_import_with_secret", {{"boxId", box_id}, {"title", "Receiver"}, {"description", ""}, {"base58Secret", s_receiver_secret}}),
            command("mint_create", {{"symbol", "PELT"}, {"address", s_held_mint}, {"decimals", 6}}),
            command("mint_create", {{"symbol", "PELB"}, {"address", s_listed_mint}, {"decimals", 2}}),
        });
        ASSERT_EQ(second.exit_code, 0);
        size_t answers = 0;
        for (const auto& line : second.lines) {
            if (line.contains("err"))
                FAIL() << "a set-up command failed";
            answers += line.contains("ok") ? 1 : 0;
        }
        ASSERT_EQ(answers, 5u);
    }

    static void log_in() {
        page::wait_for_text(driver(), "Login");
        page::paste(driver(), KEY_FIELD, PASSWORD);
        driver().click(button("Login"));
        driver().find(button("Logout"), 30s);
        // The login's full sync has read the sender's token account from the chain.
        page::wait_for_text(driver(), "Token accounts synchronized", 30s);
        page::close_notices(driver());
    }

    static void wait_for_path(const std::string& pattern) {
        driver().wait_until("return new RegExp(arguments[0]).test(location.pathname);", 15s, Json::array({pattern}));
    }

    static std::string text_of(const std::string& xpath) {
        driver().find(xpath);
        return driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.textContent;",
                                Json::array({xpath})).get<std::string>();
    }

    static void wait_for_text_in(const std::string& xpath, const std::string& text, std::chrono::milliseconds timeout = 20s) {
        driver().find(xpath, timeout);
        try {
            driver().wait_until("const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                                "return e !== null && e.textContent.includes(arguments[1]);",
                                timeout, Json::array({xpath, text}));
        } catch (const std::runtime_error&) {
            throw std::runtime_error("\"" + text + "\" never showed in " + xpath + ", which reads \"" + text_of(xpath) + "\"");
        }
    }

    // Picks an option of a choice field. Every choice of the page keeps its options in the page,
    // hidden while closed: the option is looked for in the list this field controls.
    static void choose(const std::string& field_xpath, const std::string& label) {
        driver().click(field_xpath);
        const std::string listed = "//*[@id=(" + field_xpath + "/@aria-controls)]" + option(label);
        page::wait_until_still(driver(), listed);
        driver().click(listed);
    }

    // A click on a button low on the page: the driver would scroll it only to the window's edge,
    // under the status bar, which then takes the click.
    static void click_centred(const std::string& xpath) {
        driver().find(xpath);
        driver().execute("document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({block: 'center'});"
                         "return null;", Json::array({xpath}));
        driver().click(xpath);
    }

    static uint64_t sol_balance(const std::string& account) {
        auto balance = test_chain::client(s_chain_url).get_balance(solana::Pubkey::parse(account).value());
        EXPECT_TRUE(balance.ok());
        return balance.ok() ? balance.value() : 0;
    }

    // The raw token amount of an account on chain, "none" while it does not exist.
    static std::string token_balance(const std::string& account) {
        auto answer = test_chain::client(s_chain_url).request("getAccountInfo", Json::array({account, {{"encoding", "jsonParsed"}}}));
        if (!answer.ok() || answer.value()["value"].is_null())
            return "none";
        return answer.value()["value"]["data"]["parsed"]["info"]["tokenAmount"]["amount"].get<std::string>();
    }

    static Json token_state(const std::string& account) {
        auto answer = test_chain::client(s_chain_url).request("getAccountInfo", Json::array({account, {{"encoding", "jsonParsed"}}}));
        return answer.ok() && !answer.value()["value"].is_null() ? answer.value()["value"]["data"]["parsed"]["info"]["state"] : Json();
    }

    static void open_sender_accounts() {
        page::close_notices(driver());
        driver().press_ctrl("b");
        wait_for_path("^/boxes$");
        driver().click(card("Tokens") + button("Wallets"));
        wait_for_path("^/boxes/[^/]+/wallets$");
        driver().click(card("Sender") + button("Accounts"));
        wait_for_path("^/boxes/[^/]+/wallets/[^/]+/accounts$");
        driver().find("//h1[normalize-space(.)='Token Accounts for Wallet (Sender)']", 15s);
    }

    static inline std::unique_ptr<WebDriver> s_driver;
    static inline std::unique_ptr<LoopbackServer> s_aggregator;
    static inline std::filesystem::path s_data_dir;
    static inline std::string s_chain_url;
    // Secrets of this test only; never printed.
    static inline std::string s_sender_secret;
    static inline std::string s_receiver_secret;
    static inline std::string s_sender;
    static inline std::string s_receiver;
    static inline std::string s_fee_receiver;
    static inline std::string s_held_mint;
    static inline std::string s_listed_mint;
    static inline std::string s_sender_account;
    static inline std::string s_receiver_account;
    static inline std::string s_created_account;
};

TEST_F(TokenPagesE2E, TheWalletsTokenAccountIsShownWithItsBalance) {
    open_sender_accounts();
    wait_for_text_in(card(s_sender_account), "PELT");
    const std::string text = text_of(card(s_sender_account));
    EXPECT_NE(text.find("Balance:5.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Decimals: 6"), std::string::npos) << text;
    EXPECT_NE(text.find("Active (CLASSIC)"), std::string::npos) << text;
    EXPECT_EQ(driver().execute("return document.querySelectorAll('article').length;"), 1);
    page::save_screenshot(driver(), "tokens-01-accounts");
}

TEST_F(TokenPagesE2E, AnAccountIsFrozenAndUnfrozenOnChain) {
    driver().click(in_card(s_sender_account, "Edit account"));
    page::wait_until_still(driver(), DIALOG);
    driver().find(in_dialog("//button[normalize-space(.)='Freeze account']"));
    page::save_screenshot(driver(), "tokens-02-account-drawer");
    driver().click(in_dialog(button("Freeze account")));
    wait_for_text_in(card(s_sender_account), "Frozen (CLASSIC)");
    page::wait_for_text(driver(), "Account frozen");
    driver().wait_until("return document.querySelector('[role=dialog]') === null;", 10s);
    // The chain holds the account frozen: its owner can no longer send from it.
    EXPECT_EQ(token_state(s_sender_account), "frozen");
    page::close_notices(driver());
    page::save_screenshot(driver(), "tokens-03-frozen");

    driver().click(in_card(s_sender_account, "Edit account"));
    page::wait_until_still(driver(), DIALOG);
    driver().click(in_dialog(button("Unfreeze account")));
    wait_for_text_in(card(s_sender_account), "Active (CLASSIC)");
    EXPECT_EQ(token_state(s_sender_account), "initialized");
    page::close_notices(driver());
}

TEST_F(TokenPagesE2E, AnAccountIsCreatedForAListedMint) {
    driver().press_ctrl("n");
    driver().find(in_dialog("//*[normalize-space(.)='Create Token Account']"));
    page::wait_until_still(driver(), DIALOG);
    EXPECT_EQ(driver().execute("const b = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return b.disabled;",
                               Json::array({in_dialog(button("Create account"))})),
              true);
    choose(field("Token mint"), "PELB");
    driver().click(in_dialog(button("Create account")));
    driver().find(card(s_created_account), 30s);
    wait_for_text_in(card(s_created_account), "PELB");
    EXPECT_NE(text_of(card(s_created_account)).find("Balance:0.00"), std::string::npos);
    EXPECT_EQ(token_balance(s_created_account), "0");
    page::close_notices(driver());
    page::save_screenshot(driver(), "tokens-04-account-created");
}

TEST_F(TokenPagesE2E, TokensAreSentToAWalletWithoutAnAccountForThem) {
    ASSERT_EQ(token_balance(s_receiver_account), "none");
    driver().click(in_card(s_sender_account, "Send tokens"));
    wait_for_path("^/transfer$");
    // The card's link opens the token tab with the wallet and the account chosen.
    driver().find(ACTIVE_TAB);
    EXPECT_EQ(text_of("//*[@role='tab'][@aria-selected='true']"), "Token (SPL)");
    wait_for_text_in(section("Sender"), "Balance: 5.000000");
    EXPECT_EQ(page::value_of(driver(), field("Wallet", section("Sender"))), "Sender");
    EXPECT_EQ(page::value_of(driver(), field("Token account", section("Sender"))), "PELT");

    choose(field("Select wallet", section("Receiver")), "Receiver");
    EXPECT_EQ(page::value_of(driver(), field("Public key", section("Receiver"))), s_receiver);
    page::paste(driver(), field("Token amount", section("Amount")), "1.5");
    page::save_screenshot(driver(), "tokens-05-token-transfer");
    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Token transfer completed", 30s);
    EXPECT_EQ(token_balance(s_receiver_account), "1500000");
    EXPECT_EQ(token_balance(s_sender_account), "3500000");
    page::close_notices(driver());
}

TEST_F(TokenPagesE2E, SolIsSentWithItsEstimateAndTheRecipientGetsTheAmountLessTheFee) {
    driver().click("//*[@role='tab'][normalize-space(.)='SOL']");
    driver().find(section("Payer"));
    // The link named the sender: it is the payer, with its balance.
    wait_for_text_in(section("Payer"), " SOL");
    EXPECT_EQ(page::value_of(driver(), field("Public key", section("Payer"))), s_sender);

    const uint64_t receiver_before = sol_balance(s_receiver);
    const uint64_t fee_before = sol_balance(s_fee_receiver);
    page::paste(driver(), field("Public key", section("Receiver")), s_receiver);
    wait_for_text_in(section("Receiver"), "Balance: 1.000000 SOL");
    page::paste(driver(), field("Amount (SOL)", section("Amount")), "0.5");
    wait_for_text_in("//*[@data-testid='estimate']", "≈ 15.00 USDC");
    EXPECT_NE(text_of("//*[@data-testid='estimate']").find("≈ 13.95 €"), std::string::npos);
    bool asked = false;
    for (const auto& request : s_aggregator->requests())
        asked = asked || request.target.find("&amount=500000000&") != std::string::npos;
    EXPECT_TRUE(asked) << "the estimate was not asked for 0.5 SOL";
    page::paste(driver(), field("Note", section("Amount")), "rent");
    page::save_screenshot(driver(), "tokens-06-sol-transfer");

    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Transfer completed", 30s);
    EXPECT_EQ(sol_balance(s_receiver), receiver_before + LAMPORTS_PER_SOL / 2 - PROVIDER_FEE_LAMPORTS);
    EXPECT_EQ(sol_balance(s_fee_receiver), fee_before + PROVIDER_FEE_LAMPORTS);
    // Both balances are read again after the transfer.
    wait_for_text_in(section("Receiver"), "Balance: 1.499850 SOL");
    page::wait_for_text(driver(), "SOL Wallets synchronized");
    page::save_screenshot(driver(), "tokens-07-sol-sent");
    page::close_notices(driver());
}

TEST_F(TokenPagesE2E, AHeldTransferRaisesTheStillProcessingNoticeAndCompletesWhenReleased) {
    const uint64_t receiver_before = sol_balance(s_receiver);
    page::paste(driver(), field("Amount (SOL)", section("Amount")), "0.2");
    test_chain::set_transaction_mode(s_chain_url, "hold");
    click_centred(section("Amount") + button("Transfer"));
    driver().find("//*[@role='status'][@aria-label='Transfer']", 10s);
    // The notice comes 30 s after the start; the overlay goes with it, the inputs stay locked.
    page::wait_for_text(driver(), "Transfer still processing", 60s);
    EXPECT_EQ(driver().execute("return document.querySelector('[role=status][aria-label=Transfer]') === null;"), true);
    EXPECT_EQ(driver().execute("const b = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return b.disabled;",
                               Json::array({section("Amount") + button("Transfer")})),
              true);
    page::save_screenshot(driver(), "tokens-08-still-processing");
    EXPECT_EQ(sol_balance(s_receiver), receiver_before);

    EXPECT_EQ(test_chain::release_held(s_chain_url), 1);
    test_chain::set_transaction_mode(s_chain_url, "normal");
    page::wait_for_text(driver(), "Transfer completed", 30s);
    driver().wait_until("const b = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return !b.disabled;", 30s,
                        Json::array({section("Amount") + button("Transfer")}));
    EXPECT_EQ(sol_balance(s_receiver), receiver_before + LAMPORTS_PER_SOL / 5 - PROVIDER_FEE_LAMPORTS);
    page::close_notices(driver());
}

}  // namespace
}  // namespace pelmor::testing
