// Sends that may still land hold the next of their kind, in the real window at 1280 x 720 against
// the real back end and the local test chain: after "Outcome unknown" on "Mint more" (the node ran
// the mint and answered 502, or held it) a second press sends nothing; a mint under way holds "Mint
// more" on a return to the page until it lands; "Create account" likewise; leaving the page and
// coming back, and a restart of the program, show the held send with its signature and "Check its
// outcome"; settling it releases the button. Each step decides from the chain (its request log,
// the mint's supply, the accounts), not from the page's words alone. The tests run in order on one
// program; each leaves the window where the next one starts.
//
// Secret keys made here go to the back end through the command driver and are never printed.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "invoke_driver.h"
#include "page_helpers.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* PASSWORD = "Held-Pa55!";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;
constexpr int LAPTOP_HEIGHT = 720;
constexpr uint8_t DECIMALS = 6;
constexpr uint64_t HUNDRED_TOKENS = 100'000'000;

const std::string HELD = "//*[@data-testid='pending-send']";
const std::string CHECK = HELD + "//button[normalize-space(.)='Check its outcome']";
const std::string MINT_TOKENS = in_dialog(button("Mint tokens"));
const std::string CREATE_ACCOUNT = in_dialog(button("Create account"));

class HeldSendsE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        s_app = prepare_suite("held-sends");
        if (s_app == nullptr)
            return;
        // The sender is the mint's authority; the receiver has no account of it yet.
        const solana::Keypair sender = test_chain::funded_keypair(s_chain_url, 10 * LAMPORTS_PER_SOL);
        const solana::Keypair receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        s_receiver = receiver.pubkey().to_base58();
        const auto mint = test_chain::create_mint(s_chain_url, sender, DECIMALS, solana::spl_token_program_id());
        s_mint = mint.mint.to_base58();
        s_receiver_account =
            solana::associated_token::address(receiver.pubkey(), mint.mint, solana::spl_token_program_id()).to_base58();
        make_box_with_two_wallets(PASSWORD, "Held", testing::secret_base58(sender), testing::secret_base58(receiver),
                                  {command("mint_create", {{"symbol", "HLD"}, {"address", s_mint}, {"decimals", DECIMALS}})});
        start_window(s_app, {}, LAPTOP_HEIGHT);
        log_in(PASSWORD);
    }

    static uint64_t supply() {
        auto answer = test_chain::client(s_chain_url).get_token_supply(solana::Pubkey::parse(s_mint).value());
        EXPECT_TRUE(answer.ok());
        return answer.ok() ? std::stoull(answer.value().amount) : 0;
    }

    static void open_from_menu(const std::string& entry, const std::string& path) {
        page::close_notices(driver());
        driver().click("#main-nav-menu-button");
        driver().click(page::menu_item(entry));
        wait_for_path(path, 15s);
    }

    // "Mint more" of HLD with the sender chosen and 100 typed.
    static void open_mint_more() {
        open_from_menu("Mints", "^/mints$");
        driver().click(card_button("HLD", "Mint more"), 30s);
        wait_for_dialog("Mint more tokens");
        choose(field("Wallet (fee payer & mint authority)"), page::option_starting("Sender"));
        page::paste(driver(), field("Amount"), "100");
        page::wait_for_text(driver(), "Resulting amount: 100");
    }

    // "Create account" on the receiver's accounts page, its drawer opened from the header and HLD
    // chosen.
    static void open_create_account() {
        if (!std::regex_search(driver().execute("return location.pathname;").get<std::string>(),
                               std::regex("/accounts$"))) {
            open_from_menu("Boxes", "^/boxes$");
            driver().click(card_button("Held", "Wallets"), 30s);
            wait_for_path("^/boxes/[^/]+/wallets$", 15s);
            driver().click(card_button("Receiver", "Accounts"), 30s);
            wait_for_path("^/boxes/[^/]+/wallets/[^/]+/accounts$", 15s);
        }
        page::close_notices(driver());
        // The header's button, there once the page has drawn its list.
        driver().click(button("Create Account"), 30s);
        driver().find(in_dialog("//*[normalize-space(.)='Create Token Account']"));
        page::wait_until_still(driver(), DIALOG);
        choose(field("Token mint"), page::option("HLD"));
    }

    // The held send's notice names what it does and its signature; answers the signature.
    static std::string held_signature(const std::string& what) {
        wait_for_text_in(HELD, what, 30s);
        const std::string text = text_of(HELD);
        const std::string head = "(signature ";
        const size_t at = text.find(head);
        EXPECT_NE(at, std::string::npos) << text;
        if (at == std::string::npos)
            return "";
        const size_t from = at + head.size();
        return text.substr(from, text.find(')', from) - from);
    }

    // Presses the held button with a click, and with Enter in the form's field `submitting` when
    // it has one: either way nothing may be sent. The notices that stay are closed first, as a
    // user does before reaching what they cover.
    static void press_held(const std::string& button_xpath, const std::optional<std::string>& submitting = std::nullopt) {
        page::close_notices(driver());
        EXPECT_TRUE(is_disabled(button_xpath));
        try {
            driver().click(button_xpath, 1s);
        } catch (const std::runtime_error&) {
            // A disabled button may refuse the click: either way nothing is sent.
        }
        if (submitting) {
            driver().click(*submitting);
            driver().type(*submitting, "\uE007");
        }
    }

    static void check_outcome() {
        page::close_notices(driver());
        driver().click(CHECK);
    }

    static void wait_for_no_held() {
        driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue === null;", 30s,
                            Json::array({HELD}));
    }

    static inline const char* s_app = nullptr;
    static inline std::string s_receiver;
    static inline std::string s_mint;
    static inline std::string s_receiver_account;
    static inline std::string s_held_mint;
    static inline std::string s_held_account;
};

TEST_F(HeldSendsE2E, AfterAMintAnsweredWith502ASecondPressSendsNothingUntilItIsSettled) {
    const uint64_t before = supply();
    open_mint_more();
    // The node runs the mint and a gateway answers 502 in its stead.
    test_chain::answer_send_with(s_chain_url, 502, "<html>502 Bad Gateway</html>", "text/html");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    driver().click(MINT_TOKENS);
    page::wait_for_text(driver(), "Outcome unknown", 30s);
    EXPECT_EQ(transactions_sent(), 1u);
    EXPECT_EQ(supply(), before + HUNDRED_TOKENS);

    const std::string signature = held_signature("minting 100.000000 of mint " + s_mint);
    EXPECT_FALSE(signature.empty());
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {HELD, MINT_TOKENS}), Json::array());
    page::save_screenshot(driver(), "held-01-mint-more-held");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    press_held(MINT_TOKENS, field("Amount"));
    // Asked on demand: it landed, and the button is released.
    check_outcome();
    page::wait_for_text(driver(), "Pending transaction settled", 30s);
    wait_for_no_held();
    EXPECT_FALSE(is_disabled(MINT_TOKENS));
    EXPECT_EQ(transactions_sent(), 0u) << "a second mint left while the first could land";
    EXPECT_EQ(supply(), before + HUNDRED_TOKENS);
    close_dialog();
}

TEST_F(HeldSendsE2E, AMintUnderWayHoldsMintMoreOnAReturnToThePageUntilItLands) {
    const uint64_t before = supply();
    open_mint_more();
    test_chain::set_transaction_mode(s_chain_url, "hold");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    driver().click(MINT_TOKENS);
    for (int spin = 0; spin < 300 && transactions_sent() == 0; ++spin)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(transactions_sent(), 1u);

    // The page is left while the node holds the mint, and opened again.
    close_dialog();
    open_from_menu("Boxes", "^/boxes$");
    open_mint_more();
    held_signature("minting 100.000000 of mint " + s_mint);
    page::save_screenshot(driver(), "held-02-mint-under-way");
    press_held(MINT_TOKENS, field("Amount"));
    EXPECT_EQ(transactions_sent(), 1u) << "a second mint left while the first was under way";

    // The mint lands: its own answer settles it, and the drawer opened since lets go.
    ASSERT_EQ(test_chain::release_held(s_chain_url), 1);
    test_chain::set_transaction_mode(s_chain_url, "normal");
    page::wait_for_text(driver(), "Tokens minted", 30s);
    wait_for_no_held();
    EXPECT_FALSE(is_disabled(MINT_TOKENS));
    EXPECT_EQ(supply(), before + HUNDRED_TOKENS);
    EXPECT_EQ(transactions_sent(), 1u);
    close_dialog();
}

TEST_F(HeldSendsE2E, AfterAnUnknownOutcomeMintMoreAndCreateAccountSendNothingMore) {
    const uint64_t before = supply();
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    // The node holds what it takes and drops the connection: the outcome is unknown.
    test_chain::set_transaction_mode(s_chain_url, "hold");
    open_mint_more();
    test_chain::set_send_faults(s_chain_url, "close");
    driver().click(MINT_TOKENS);
    page::wait_for_text(driver(), "Outcome unknown", 30s);
    test_chain::fail_next(s_chain_url, 0);
    s_held_mint = held_signature("minting 100.000000 of mint " + s_mint);
    press_held(MINT_TOKENS, field("Amount"));
    close_dialog();

    open_create_account();
    test_chain::set_send_faults(s_chain_url, "close");
    driver().click(CREATE_ACCOUNT);
    page::wait_for_text(driver(), "Outcome unknown", 30s);
    test_chain::fail_next(s_chain_url, 0);
    s_held_account = held_signature("creating the token account of mint " + s_mint);
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {HELD, CREATE_ACCOUNT}), Json::array());
    page::save_screenshot(driver(), "held-03-create-account-held");
    press_held(CREATE_ACCOUNT);
    close_dialog();
    // Opened again: the same send holds it.
    open_create_account();
    EXPECT_EQ(held_signature("creating the token account of mint " + s_mint), s_held_account);
    EXPECT_TRUE(is_disabled(CREATE_ACCOUNT));
    close_dialog();

    EXPECT_EQ(transactions_sent(), 2u);
    EXPECT_EQ(supply(), before);
    EXPECT_EQ(token_balance(s_receiver_account), "none");
}

TEST_F(HeldSendsE2E, ARestartStillShowsTheHeldSendsWithTheirSignatures) {
    ASSERT_FALSE(s_held_mint.empty() || s_held_account.empty()) << "needs the held sends made before";
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    driver().stop();
    open_window(s_app, LAPTOP_HEIGHT);
    // The login's settlement asks the chain: both are held by the node with their blockhash valid.
    log_in(PASSWORD);
    open_mint_more();
    EXPECT_EQ(held_signature("minting 100.000000 of mint " + s_mint), s_held_mint);
    EXPECT_TRUE(is_disabled(MINT_TOKENS));
    page::save_screenshot(driver(), "held-04-after-restart");
    close_dialog();
    open_create_account();
    EXPECT_EQ(held_signature("creating the token account of mint " + s_mint), s_held_account);
    press_held(CREATE_ACCOUNT);
    EXPECT_EQ(transactions_sent(), 0u);
    close_dialog();
}

TEST_F(HeldSendsE2E, SettlingTheHeldSendsReleasesTheirButtons) {
    ASSERT_FALSE(s_held_mint.empty() || s_held_account.empty()) << "needs the held sends made before";
    const uint64_t before = supply();
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    ASSERT_EQ(test_chain::release_held(s_chain_url), 2);
    test_chain::set_transaction_mode(s_chain_url, "normal");

    open_create_account();
    check_outcome();
    page::wait_for_text(driver(), "Pending transaction settled", 30s);
    wait_for_no_held();
    EXPECT_FALSE(is_disabled(CREATE_ACCOUNT));
    EXPECT_EQ(token_balance(s_receiver_account), "0");
    close_dialog();

    open_mint_more();
    check_outcome();
    page::wait_for_text(driver(), "Pending transaction settled", 30s);
    wait_for_no_held();
    EXPECT_FALSE(is_disabled(MINT_TOKENS));
    // The held mint landed once; nothing else was sent.
    EXPECT_EQ(supply(), before + HUNDRED_TOKENS);
    EXPECT_EQ(transactions_sent(), 0u);
    close_dialog();
}

}  // namespace
}  // namespace pelmor::testing
