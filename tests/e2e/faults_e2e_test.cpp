// Faults a user met in the real window, against the real back end and the local test chain, in a
// laptop's 1280 x 720 window: the header's controls stay reachable under the notices and the
// transfer page fits; a double click on Transfer sends one transfer, on either tab; after an
// outcome that is not known the payer sends nothing more until that transfer is settled; a mint
// listed with other decimals than the chain's is counted, shown and minted in the chain's; a token
// transfer to a frozen account names the account and says why, its program logs in the error log;
// with the node stopped the balances shown are the last ones known, marked as not current; the
// analytics page shows the network fee each transfer paid and its symbol; and a balance is shown
// cut, never rounded up, so the most it allows is never too much. Each step decides from
// the chain (its request log, its balances), not from the page's words alone. The tests run in
// order on one program; each leaves the window where the next one starts.
//
// Secret keys made here go to the back end through the command driver and are never printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "invoke_driver.h"
#include "page_helpers.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/send.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* PASSWORD = "Faults-Pa55!";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;
constexpr uint64_t PROVIDER_FEE_LAMPORTS = 150'000;
constexpr int LAPTOP_HEIGHT = 720;
// A mint of 9 decimals on chain, listed by hand with 12.
constexpr uint8_t CHAIN_DECIMALS = 9;
constexpr int LISTED_DECIMALS = 12;
constexpr uint64_t ONE_TOKEN = 1'000'000'000;

const std::string ACTIVE_TAB = "//*[@role='tabpanel'][@aria-labelledby=//*[@role='tab'][@aria-selected='true']/@id]";
std::string section(const std::string& heading) { return ACTIVE_TAB + "//div[h4[normalize-space(.)='" + heading + "']]"; }
const std::string TRANSFER = section("Amount") + "//button[normalize-space(.)='Transfer']";
const std::string PENDING = "//*[@data-testid='pending-transfer']";

class FaultsE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("faults");
        if (app == nullptr)
            return;
        prepare_chain();
        create_database();
        start_window(app, {{"PELMOR_FEE_RECEIVER", s_fee_receiver}}, LAPTOP_HEIGHT);
        log_in_keeping_notices(PASSWORD, 30s);
    }

    // The sender holds SOL and 5 tokens of a mint of 9 decimals whose mint and freeze authority it
    // is; the receiver holds 1 raw unit of it in an account the sender froze.
    static void prepare_chain() {
        const solana::Keypair sender = test_chain::funded_keypair(s_chain_url, 10 * LAMPORTS_PER_SOL);
        s_sender_secret = testing::secret_base58(sender);
        s_sender = sender.pubkey().to_base58();
        const solana::Keypair receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        s_receiver_secret = testing::secret_base58(receiver);
        s_receiver = receiver.pubkey().to_base58();
        s_fee_receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL).pubkey().to_base58();
        s_stranger = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL).pubkey().to_base58();

        const auto mint = test_chain::create_mint(s_chain_url, sender, CHAIN_DECIMALS, solana::spl_token_program_id(),
                                                  sender.pubkey());
        s_mint = mint.mint.to_base58();
        s_sender_account = test_chain::mint_to_owner(s_chain_url, sender, mint, sender.pubkey(), 5 * ONE_TOKEN).to_base58();
        const solana::Pubkey frozen = test_chain::mint_to_owner(s_chain_url, sender, mint, receiver.pubkey(), 1);
        s_frozen_account = frozen.to_base58();
        const solana::Instruction freeze = solana::token::freeze_account(mint.token_program, frozen, mint.mint, sender.pubkey());
        const std::array<const solana::Keypair*, 1> signers = {&sender};
        ASSERT_TRUE(solana::sign_and_send(test_chain::client(s_chain_url), std::span(&freeze, 1), signers, solana::SendTexts{}).ok());
        s_stranger_account = solana::associated_token::address(solana::Pubkey::parse(s_stranger).value(), mint.mint,
                                                               mint.token_program)
                                 .to_base58();
    }

    // The database, its box, the two wallets with their keys and the mint listed with 12 decimals.
    static void create_database() {
        make_box_with_two_wallets(PASSWORD, "Faults", s_sender_secret, s_receiver_secret,
                                  {command("mint_create", {{"symbol", "ODD"}, {"address", s_mint}, {"decimals", LISTED_DECIMALS}})});
    }

    static uint64_t supply() {
        auto answer = test_chain::client(s_chain_url).get_token_supply(solana::Pubkey::parse(s_mint).value());
        EXPECT_TRUE(answer.ok());
        return answer.ok() ? std::stoull(answer.value().amount) : 0;
    }

    // Waits until the chain has seen a call of `method` after the ones it had when cleared: a
    // later request that any earlier send would have come before.
    static void wait_for_request(const std::string& method) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            const Json log = test_chain::request_log(s_chain_url);
            if (std::any_of(log.begin(), log.end(), [&](const Json& e) { return e["method"] == method; }))
                return;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the chain saw no " + method);
            std::this_thread::sleep_for(100ms);
        }
    }

    static void open_transfer_tab(const std::string& tab) {
        page::close_notices(driver());
        driver().press_ctrl("t");
        wait_for_path("^/transfer$", 15s);
        driver().click("//*[@role='tab'][normalize-space(.)='" + tab + "']");
        driver().find(section("Amount"));
    }

    // Picks `option` in the choice field at `xpath` unless it is chosen already (picking the chosen
    // option again clears the choice).
    static void choose_once(const std::string& xpath, const std::string& option) {
        if (page::value_of(driver(), xpath) != option)
            choose(xpath, page::option(option));
    }

    // Opens a page from the main menu.
    static void open_from_menu(const std::string& entry, const std::string& path) {
        page::close_notices(driver());
        driver().click("#main-nav-menu-button");
        driver().click(page::menu_item(entry));
        wait_for_path(path, 15s);
    }

    // The SOL tab with the sender as payer, `to` as receiver and `amount` typed.
    static void fill_sol_transfer(const std::string& to, const std::string& amount) {
        open_transfer_tab("SOL");
        choose_once(field("Select wallet", section("Payer")), "Sender");
        wait_for_text_in(section("Payer"), " SOL");
        page::paste(driver(), field("Public key", section("Receiver")), to);
        type_over(field("Amount (SOL)", section("Amount")), amount);
    }

    // The token tab with the sender's ODD account, `to` as receiver and `amount` typed.
    static void fill_token_transfer(const std::string& to, const std::string& amount) {
        open_transfer_tab("Token (SPL)");
        choose_once(field("Wallet", section("Sender")), "Sender");
        choose_once(field("Token account", section("Sender")), "ODD");
        page::paste(driver(), field("Public key", section("Receiver")), to);
        type_over(field("Token amount", section("Amount")), amount);
    }

    // Whether a click at the centre of the element at `xpath` reaches it (nothing lies over it).
    static bool reachable(const std::string& xpath) {
        return driver().execute("const b = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                                "const r = b.getBoundingClientRect();"
                                "return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('button') === b;",
                                Json::array({xpath}))
            .get<bool>();
    }

    static std::string attribute_of(const std::string& xpath, const std::string& name) {
        driver().find(xpath);
        const Json value = driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.getAttribute(arguments[1]);",
                                            Json::array({xpath, name}));
        return value.is_string() ? value.get<std::string>() : "";
    }

    static inline std::string s_sender_secret;
    static inline std::string s_receiver_secret;
    static inline std::string s_sender;
    static inline std::string s_receiver;
    static inline std::string s_fee_receiver;
    static inline std::string s_stranger;
    static inline std::string s_mint;
    static inline std::string s_sender_account;
    static inline std::string s_frozen_account;
    static inline std::string s_stranger_account;
};

TEST_F(FaultsE2E, TheHeaderStaysReachableUnderNoticesAndTheTransferPageFitsTheWindow) {
    // The log-in's notices are up: none covers Refresh, the settings or Logout, and a click on
    // Refresh reaches it.
    driver().find("//*[contains(@class,'mantine-Notification-root')]", 20s);
    for (const std::string& control : {page::labelled("Refresh current view"), page::labelled("Open settings"), button("Logout")})
        EXPECT_TRUE(reachable(control)) << control;
    page::save_screenshot(driver(), "faults-01-notices-below-the-header");
    driver().click(page::labelled("Refresh current view"));

    // Both tabs show every field and their Transfer button without scrolling.
    open_transfer_tab("SOL");
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {field("Amount (SOL)", section("Amount")), TRANSFER}), Json::array());
    page::save_screenshot(driver(), "faults-02-sol-tab");
    driver().click("//*[@role='tab'][normalize-space(.)='Token (SPL)']");
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {field("Token amount", section("Amount")), TRANSFER}), Json::array());
    page::save_screenshot(driver(), "faults-03-token-tab");
}

TEST_F(FaultsE2E, ADoubleClickOnTransferSendsOneTransferOnEitherTab) {
    const uint64_t before = sol_balance(s_stranger);
    fill_sol_transfer(s_stranger, "0.1");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    // Two clicks 100 ms apart: the local chain answers the first before the second comes.
    driver().double_click(TRANSFER, 100ms);
    page::wait_for_text(driver(), "Transfer completed", 30s);
    // The synchronization after the transfer comes after anything the second click would send.
    page::wait_for_text(driver(), "SOL Wallets synchronized", 30s);
    EXPECT_EQ(transactions_sent(), 1u);
    EXPECT_EQ(sol_balance(s_stranger), before + LAMPORTS_PER_SOL / 10 - PROVIDER_FEE_LAMPORTS);

    fill_token_transfer(s_stranger, "1");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    driver().double_click(TRANSFER, 100ms);
    page::wait_for_text(driver(), "Token transfer completed", 30s);
    // The transfer's own reading again of the two accounts it touched follows its send.
    wait_for_request("getMultipleAccounts");
    EXPECT_EQ(transactions_sent(), 1u);
    // One token is 10^9 raw units: the chain's decimals, not the list's 12.
    EXPECT_EQ(token_balance(s_stranger_account), std::to_string(ONE_TOKEN));
    page::close_notices(driver());
}

TEST_F(FaultsE2E, AfterAnUnknownOutcomeThePayerSendsNothingMoreUntilItIsSettled) {
    const uint64_t before = sol_balance(s_stranger);
    fill_sol_transfer(s_stranger, "0.3");
    test_chain::set_transaction_mode(s_chain_url, "hold");
    test_chain::set_send_faults(s_chain_url, "close");
    driver().click(TRANSFER);
    page::wait_for_text(driver(), "Outcome unknown", 30s);
    test_chain::fail_next(s_chain_url, 0);  // the node answers again; the transfer stays held

    // The page names the pending transfer and holds the payer's Transfer.
    page::close_notices(driver());
    wait_for_text_in(PENDING, "0.300000000 SOL");
    const std::string notice = text_of(PENDING);
    EXPECT_NE(notice.find("signature "), std::string::npos) << notice;
    EXPECT_TRUE(is_disabled(TRANSFER));
    // The notice and the held button both fit the window.
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {PENDING, TRANSFER}), Json::array());
    page::save_screenshot(driver(), "faults-04-pending-transfer");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    try {
        driver().click(TRANSFER, 1s);
    } catch (const std::runtime_error&) {
        // A disabled button may refuse the click: either way nothing is sent.
    }
    // Asked on demand while it is held and its blockhash valid: not settled yet.
    driver().click(PENDING + "//button[normalize-space(.)='Check its outcome']");
    page::wait_for_text(driver(), "Not settled yet", 30s);
    EXPECT_EQ(transactions_sent(), 0u) << "a second transfer left the payer while the first could land";

    // Its blockhash expires without it: it may be sent again.
    page::close_notices(driver());
    test_chain::expire_blockhashes(s_chain_url);
    driver().click(PENDING + "//button[normalize-space(.)='Check its outcome']");
    page::wait_for_text(driver(), "expired and was not executed: you may send it again", 30s);
    EXPECT_EQ(test_chain::release_held(s_chain_url), 0);
    test_chain::set_transaction_mode(s_chain_url, "normal");
    driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue === null;", 10s,
                        Json::array({PENDING}));
    EXPECT_FALSE(is_disabled(TRANSFER));
    EXPECT_EQ(transactions_sent(), 0u);
    EXPECT_EQ(sol_balance(s_stranger), before);
    page::close_notices(driver());
}

TEST_F(FaultsE2E, AMintListedWithOtherDecimalsIsShownAndMintedInTheChainsDecimals) {
    open_from_menu("Mints", "^/mints$");
    wait_for_card_text("ODD", "Decimals: 9", 30s);
    EXPECT_NE(text_of(card("ODD")).find("The list says 12; the chain's are used"), std::string::npos) << text_of(card("ODD"));
    // 5 tokens and the receiver's raw unit, 1 transferred: counted in 9 decimals.
    EXPECT_NE(text_of(card("ODD")).find("Total supply:5.000000001"), std::string::npos) << text_of(card("ODD"));
    page::save_screenshot(driver(), "faults-05-decimals-mismatch");

    const uint64_t before = supply();
    driver().click(card_button("ODD", "Mint more"));
    wait_for_dialog("Mint more tokens");
    choose(field("Wallet (fee payer & mint authority)"), page::option_starting("Sender"));
    page::paste(driver(), field("Amount"), "1");
    page::wait_for_text(driver(), "Resulting amount: 1.000000000");
    driver().click(in_dialog(button("Mint tokens")));
    page::wait_for_text(driver(), "Tokens minted", 30s);
    // One token of the chain's 9 decimals, not 10^12 raw units.
    EXPECT_EQ(supply(), before + ONE_TOKEN);
    wait_for_no_dialog();
    page::close_notices(driver());
}

TEST_F(FaultsE2E, ATokenTransferToAFrozenAccountNamesItAndSaysWhy) {
    const std::string before = token_balance(s_frozen_account);
    fill_token_transfer(s_receiver, "1");
    driver().click(TRANSFER);
    expect_reason_in_notice("Token transfer failed", "the recipient's token account " + s_frozen_account + " is frozen");
    const std::string notice = page::body_text(driver());
    EXPECT_EQ(notice.find("Internal error:"), std::string::npos) << notice;
    EXPECT_EQ(token_balance(s_frozen_account), before);
    page::save_screenshot(driver(), "faults-06-frozen-recipient");
    page::close_notices(driver());
    driver().click(page::labelled("Show last error"));
    page::wait_until_still(driver(), DIALOG);
    wait_for_text_in(DIALOG, "Program log:");
    close_dialog();
}

TEST_F(FaultsE2E, WithTheNodeStoppedTheLastBalancesKnownShowMarkedAsNotCurrent) {
    // The box's wallets read with the node up: their balances are known.
    open_from_menu("Boxes", "^/boxes$");
    driver().click(card_button("Faults", "Wallets"));
    wait_for_path("^/boxes/[^/]+/wallets$", 15s);
    wait_for_text_in(card("Sender") + "//*[@data-testid='balance']", "SOL");

    test_chain::fail_next(s_chain_url, 1000, "close");
    // The transfer page: the payer's last balance, marked.
    open_transfer_tab("SOL");
    choose_once(field("Select wallet", section("Payer")), "Sender");
    driver().wait_until("const e = document.querySelector('[data-testid=payer-balance]'); return e && e.dataset.current === 'false';", 30s);
    EXPECT_EQ(text_of("//*[@data-testid='payer-balance']").find("–"), std::string::npos) << text_of("//*[@data-testid='payer-balance']");
    driver().find("//*[@data-testid='payer-balance']//*[@role='img'][@aria-label='Not current']");
    page::save_screenshot(driver(), "faults-07-payer-balance-not-current");

    // The token accounts: the stored balances, marked, and a notice says why.
    open_from_menu("Boxes", "^/boxes$");
    driver().click(card_button("Faults", "Wallets"));
    wait_for_path("^/boxes/[^/]+/wallets$", 15s);
    // A fresh visit shows the last balances known, marked, rather than dashes.
    driver().wait_until("const e = document.querySelector('article[aria-label=Sender] [data-testid=balance]');"
                        "return e && e.dataset.current === 'false';", 30s);
    EXPECT_EQ(text_of(card("Sender") + "//*[@data-testid='balance']").find("–"), std::string::npos);
    page::save_screenshot(driver(), "faults-08-wallets-not-current");
    driver().click(card_button("Sender", "Accounts"));
    wait_for_path("^/boxes/[^/]+/wallets/[^/]+/accounts$", 15s);
    page::wait_for_text(driver(), "Token balances could not be read from the chain", 30s);
    wait_for_text_in(card(s_sender_account), "Balance:");
    EXPECT_EQ(attribute_of(card(s_sender_account) + "//*[@data-testid='balance']", "data-current"), "false");
    driver().find(card(s_sender_account) + "//*[@role='img'][@aria-label='Balance not current']");
    page::save_screenshot(driver(), "faults-09-accounts-not-current");
    test_chain::fail_next(s_chain_url, 0);
    page::close_notices(driver());
}

TEST_F(FaultsE2E, TheAnalyticsPageShowsTheNetworkFeeEachTransferPaidAndItsSymbol) {
    page::close_notices(driver());
    driver().click("#main-nav-menu-button");
    driver().click(page::menu_item("Transactions"));
    driver().click(page::menu_item("Analytics (Perspective)"));
    wait_for_path("^/reports/transactions/perspective$");
    // The SOL transfer and the token transfer, one signature each.
    Json rows;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto row = [&](const std::string& head) -> Json {
        for (const Json& r : rows)
            if (r["head"] == Json::array({head}))
                return r["cells"];
        return nullptr;
    };
    do {
        rows = page::datagrid_rows(driver());
        if (!row("SOL").is_null() && !row("ODD").is_null())
            break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_FALSE(row("SOL").is_null()) << rows;
    ASSERT_FALSE(row("ODD").is_null()) << rows;
    // Columns: amount, network fee, provider fee, fee symbol, decimals.
    EXPECT_EQ(row("SOL")[1], "0.000005") << rows;
    EXPECT_EQ(row("ODD")[1], "0.000005") << rows;
    EXPECT_EQ(row("SOL")[3], "SOL") << rows;
    EXPECT_EQ(row("ODD")[3], "SOL") << rows;
    page::save_screenshot(driver(), "faults-10-analytics-fees");
}

TEST_F(FaultsE2E, TheBalanceShownIsCutSoTheMostItAllowsIsNeverTooMuch) {
    // The sender pays the stranger what leaves it a balance whose seventh to ninth decimals would
    // round the shown figure up: x.yyyyyy960 SOL.
    const solana::Keypair sender = solana::Keypair::from_base58(s_sender_secret).value();
    const uint64_t before = sol_balance(s_sender);
    constexpr uint64_t SIGNATURE_FEE = 5'000;
    const uint64_t paid = (before - SIGNATURE_FEE - 960) % 1'000 + 1'000;
    const solana::Instruction pay = solana::system::transfer(sender.pubkey(), solana::Pubkey::parse(s_stranger).value(), paid);
    const std::array<const solana::Keypair*, 1> signers = {&sender};
    ASSERT_TRUE(solana::sign_and_send(test_chain::client(s_chain_url), std::span(&pay, 1), signers, solana::SendTexts{}).ok());
    const uint64_t held = sol_balance(s_sender);
    ASSERT_EQ(held % 1'000, 960u);
    const auto sol_text = [](uint64_t lamports) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(lamports / LAMPORTS_PER_SOL),
                      static_cast<unsigned long long>(lamports % LAMPORTS_PER_SOL / 1'000));
        return std::string(text);
    };
    const std::string cut = sol_text(held);
    const std::string rounded_up = sol_text(held + 1'000);

    open_transfer_tab("SOL");
    choose_once(field("Select wallet", section("Payer")), "Sender");
    driver().click(page::labelled("Refresh current view"));
    const std::string payer_balance = "//*[@data-testid='payer-balance']";
    wait_for_text_in(payer_balance, "Balance: " + cut + " SOL", 30s);
    EXPECT_EQ(text_of(payer_balance).find(rounded_up), std::string::npos) << text_of(payer_balance);

    // The most the shown balance allows, the network fee paid on top, is accepted; the same
    // reckoned from the figure rounded up is refused.
    const std::string amount = field("Amount (SOL)", section("Amount"));
    const auto wait_for_invalid = [&](const char* state) {
        driver().wait_until("const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                            "return e !== null && (e.getAttribute('aria-invalid') ?? 'false') === arguments[1];",
                            10s, Json::array({amount, state}));
    };
    type_over(amount, sol_text(held + 1'000 - SIGNATURE_FEE));
    wait_for_invalid("true");
    type_over(amount, sol_text(held - SIGNATURE_FEE));
    wait_for_invalid("false");
    page::save_screenshot(driver(), "faults-11-balance-cut");
}

}  // namespace
}  // namespace pelmor::testing
