// The token accounts and transfer pages in the real window, against the real back end, the local
// test chain and a loopback stand-in for the swap aggregator: a wallet's token account is shown,
// frozen and unfrozen; an account is created for a listed mint; tokens are sent to a wallet that
// has no account for them yet; SOL is sent with its USDC estimate, the recipient receiving the
// amount less the provider fee; a transfer held by the chain raises the still-processing notice
// and completes once released; an amount typed below the field's arrow minimum is sent as typed;
// a transfer whose node stops answering after taking it is shown as of unknown outcome and
// reaches the transactions table once settled; a freeze by a wallet that is not the freeze
// authority is refused with the reason; and, typed with real key presses, amounts the fields
// cannot read or the mint cannot hold are refused in words before anything is sent, while the SOL
// tab says what the recipient gets and leaves room for the network's fee. The tests run in order
// on one program; each leaves the window where the next one starts.
//
// Secret keys made here go to the back end through the command driver and are never printed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "invoke_driver.h"
#include "testing/loopback_server.h"
#include "page_helpers.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* PASSWORD = "Tokens-Pa55!";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;
constexpr uint64_t PROVIDER_FEE_LAMPORTS = 150'000;
// The aggregator's answer to every quote: 15 USDC in its smallest unit.
constexpr const char* QUOTE_BODY = R"({"inAmount":"500000000","outAmount":"15000000","priceImpactPct":"0"})";

// The tab panel on show, and one of its bordered sections by heading.
const std::string ACTIVE_TAB = "//*[@role='tabpanel'][@aria-labelledby=//*[@role='tab'][@aria-selected='true']/@id]";
std::string section(const std::string& heading) { return ACTIVE_TAB + "//div[h4[normalize-space(.)='" + heading + "']]"; }

class TokenPagesE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("tokens");
        if (app == nullptr)
            return;
        s_aggregator = std::make_unique<LoopbackServer>();
        s_aggregator->answer_with(ScriptedAnswer::json(200, QUOTE_BODY));
        prepare_chain();
        create_database();

        start_window(app, {{"PELMOR_AGGREGATOR_ORIGIN", s_aggregator->origin()}, {"PELMOR_FEE_RECEIVER", s_fee_receiver}},
                     /*height=*/900);
        log_in_keeping_notices(PASSWORD, 30s);
        // The login's full sync has read the sender's token account from the chain.
        page::wait_for_text(driver(), "Token accounts synchronized", 30s);
        page::close_notices(driver());
    }

    static void TearDownTestSuite() {
        WindowSuite::TearDownTestSuite();
        s_aggregator.reset();
    }

    // The sender holds SOL, 5 tokens of a mint whose mint and freeze authority it is, and nothing
    // of a second listed mint; the fee receiver already holds the rent-exempt minimum.
    static void prepare_chain() {
        solana::Keypair sender = test_chain::funded_keypair(s_chain_url, 10 * LAMPORTS_PER_SOL);
        s_sender_secret = secret_base58(sender);
        s_sender = sender.pubkey().to_base58();
        solana::Keypair receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        s_receiver_secret = secret_base58(receiver);
        s_receiver = receiver.pubkey().to_base58();
        s_fee_receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL).pubkey().to_base58();

        const auto held = test_chain::create_mint(s_chain_url, sender, 6, solana::spl_token_program_id(), sender.pubkey());
        s_held_mint = held.mint.to_base58();
        s_sender_account = test_chain::mint_to_owner(s_chain_url, sender, held, sender.pubkey(), 5'000'000).to_base58();
        s_receiver_account =
            solana::associated_token::address(receiver.pubkey(), held.mint, held.token_program).to_base58();
        const auto listed = test_chain::create_mint(s_chain_url, sender, 2, solana::spl_token_program_id());
        s_listed_mint = listed.mint.to_base58();
        // A token without decimals, held by the receiver (its minter pays, so the receiver's SOL
        // stays as the SOL tests expect it): 1.5 of it is no amount at all.
        solana::Keypair zero_minter = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        const auto zero = test_chain::create_mint(s_chain_url, zero_minter, 0, solana::spl_token_program_id());
        s_zero_mint = zero.mint.to_base58();
        s_zero_account = test_chain::mint_to_owner(s_chain_url, zero_minter, zero, receiver.pubkey(), 5).to_base58();
        s_sender_zero_account = solana::associated_token::address(sender.pubkey(), zero.mint, zero.token_program).to_base58();
        s_created_account =
            solana::associated_token::address(sender.pubkey(), listed.mint, listed.token_program).to_base58();
    }

    // The database, its box, the two wallets with their keys and the mint list.
    static void create_database() {
        make_box_with_two_wallets(PASSWORD, "Tokens", s_sender_secret, s_receiver_secret,
                                  {command("mint_create", {{"symbol", "PELT"}, {"address", s_held_mint}, {"decimals", 6}}),
                                   command("mint_create", {{"symbol", "PELB"}, {"address", s_listed_mint}, {"decimals", 2}}),
                                   command("mint_create", {{"symbol", "ZERO"}, {"address", s_zero_mint}, {"decimals", 0}})},
                                  "PELMOR_AGGREGATOR_ORIGIN='http://127.0.0.1:9'");
    }

    // A click on a button low on the page: the driver would scroll it only to the window's edge,
    // under the status bar, which then takes the click.
    static void click_centred(const std::string& xpath) {
        page::scroll_to_centre(driver(), xpath);
        driver().click(xpath);
    }

    static Json token_state(const std::string& account) {
        const Json info = token_account(account);
        return info.is_null() ? Json() : info["state"];
    }

    static bool is_disabled(const std::string& xpath) {
        driver().find(xpath);
        return driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled;",
                                Json::array({xpath})).get<bool>();
    }

    static void open_accounts_of(const std::string& wallet) {
        page::close_notices(driver());
        driver().press_ctrl("b");
        wait_for_path("^/boxes$", 15s);
        driver().click(card("Tokens") + button("Wallets"));
        wait_for_path("^/boxes/[^/]+/wallets$", 15s);
        driver().click(card(wallet) + button("Accounts"));
        wait_for_path("^/boxes/[^/]+/wallets/[^/]+/accounts$", 15s);
        driver().find("//h1[normalize-space(.)='Token Accounts for Wallet (" + wallet + ")']", 15s);
    }

    static inline std::unique_ptr<LoopbackServer> s_aggregator;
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
    static inline std::string s_zero_mint;
    static inline std::string s_zero_account;
    static inline std::string s_sender_zero_account;
};

TEST_F(TokenPagesE2E, TheWalletsTokenAccountIsShownWithItsBalance) {
    open_accounts_of("Sender");
    wait_for_text_in(card(s_sender_account), "PELT");
    const std::string text = text_of(card(s_sender_account));
    EXPECT_NE(text.find("Balance:5.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Decimals: 6"), std::string::npos) << text;
    EXPECT_NE(text.find("Active (CLASSIC)"), std::string::npos) << text;
    EXPECT_EQ(driver().execute("return document.querySelectorAll('article').length;"), 1);
    page::save_screenshot(driver(), "tokens-01-accounts");
}

TEST_F(TokenPagesE2E, AnAccountIsFrozenAndUnfrozenOnChain) {
    driver().click(card_button(s_sender_account, "Edit account"));
    page::wait_until_still(driver(), DIALOG);
    driver().find(in_dialog("//button[normalize-space(.)='Freeze account']"));
    page::save_screenshot(driver(), "tokens-02-account-drawer");
    driver().click(in_dialog(button("Freeze account")));
    wait_for_text_in(card(s_sender_account), "Frozen (CLASSIC)");
    page::wait_for_text(driver(), "Account frozen");
    wait_for_no_dialog(10s);
    // The chain holds the account frozen: its owner can no longer send from it.
    EXPECT_EQ(token_state(s_sender_account), "frozen");
    page::close_notices(driver());
    page::save_screenshot(driver(), "tokens-03-frozen");

    driver().click(card_button(s_sender_account, "Edit account"));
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
    EXPECT_TRUE(is_disabled(in_dialog(button("Create account"))));
    choose(field("Token mint"), page::option("PELB"));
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
    driver().click(card_button(s_sender_account, "Send tokens"));
    wait_for_path("^/transfer$", 15s);
    // The card's link opens the token tab with the wallet and the account chosen.
    driver().find(ACTIVE_TAB);
    EXPECT_EQ(text_of("//*[@role='tab'][@aria-selected='true']"), "Token (SPL)");
    wait_for_text_in(section("Sender"), "Balance: 5.000000");
    EXPECT_EQ(page::value_of(driver(), field("Wallet", section("Sender"))), "Sender");
    EXPECT_EQ(page::value_of(driver(), field("Token account", section("Sender"))), "PELT");

    choose(field("Select wallet", section("Receiver")), page::option("Receiver"));
    EXPECT_EQ(page::value_of(driver(), field("Public key", section("Receiver"))), s_receiver);
    page::paste(driver(), field("Token amount", section("Amount")), "1.5");
    page::save_screenshot(driver(), "tokens-05-token-transfer");
    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Token transfer completed", 30s);
    EXPECT_EQ(token_balance(s_receiver_account), "1500000");
    EXPECT_EQ(token_balance(s_sender_account), "3500000");
    page::close_notices(driver());
}

// Still on the token tab after the transfer above: an amount above the account's balance is
// said while it is typed, as the SOL tab says it, and nothing goes to the chain; a transfer then
// shows the balance read after it (the chain's), never the one before it, and the back end reads
// again only the two accounts it touched.
TEST_F(TokenPagesE2E, TheTokenTabWarnsAboveTheBalanceAndShowsTheBalanceReadAfterATransfer) {
    wait_for_text_in(section("Sender"), "Balance: 3.500000");
    const std::string amount = field("Token amount", section("Amount"));
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    type_over(amount, "3.500001");
    wait_for_text_in(section("Amount"), "Amount exceeds token balance.");
    type_over(amount, "3.5");
    driver().wait_until("return !document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.innerText"
                        ".includes('Amount exceeds token balance.');",
                        10s, Json::array({section("Amount")}));
    type_over(amount, "4");
    wait_for_text_in(section("Amount"), "Amount exceeds token balance.");
    click_centred(section("Amount") + button("Transfer"));
    EXPECT_EQ(transactions_sent(), 0u) << "an amount above the balance was sent";
    page::save_screenshot(driver(), "tokens-06-amount-above-balance");

    type_over(amount, "1");
    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Token transfer completed", 30s);
    wait_for_text_in(section("Sender"), "Balance: 2.500000");
    EXPECT_EQ(token_balance(s_sender_account), "2500000");
    EXPECT_EQ(token_balance(s_receiver_account), "2500000");
    bool sent = false;
    std::vector<Json> read_after;
    for (const Json& call : test_chain::request_log(s_chain_url)) {
        EXPECT_NE(call["method"], "getTokenAccountsByOwner");
        if (sent && call["method"] == "getMultipleAccounts")
            read_after.push_back(call["params"][0]);
        sent = sent || call["method"] == "sendTransaction";
    }
    EXPECT_EQ(read_after, (std::vector<Json>{Json::array({s_sender_account, s_receiver_account})}));
    page::save_screenshot(driver(), "tokens-06-balance-after-transfer");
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
    // The header stays above the overlay: a click on Logout or a window button reaches it.
    for (const char* reachable : {"//button[normalize-space(.)='Logout']", "//button[@aria-label='Close window']"}) {
        EXPECT_EQ(driver().execute("const b = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                                   "const r = b.getBoundingClientRect();"
                                   "return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('button') === b;",
                                   Json::array({reachable})),
                  true)
            << reachable;
    }
    // The notice comes 30 s after the start; the overlay goes with it, the inputs stay locked.
    page::wait_for_text(driver(), "Transfer still processing", 60s);
    EXPECT_EQ(driver().execute("return document.querySelector('[role=status][aria-label=Transfer]') === null;"), true);
    EXPECT_TRUE(is_disabled(section("Amount") + button("Transfer")));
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

TEST_F(TokenPagesE2E, AnAmountTypedBelowTheArrowMinimumIsSentAsTyped) {
    const uint64_t receiver_before = sol_balance(s_receiver);
    const uint64_t fee_before = sol_balance(s_fee_receiver);
    const uint64_t sender_before = sol_balance(s_sender);
    const std::string amount = field("Amount (SOL)", section("Amount"));
    click_centred(amount);
    driver().press_ctrl("a");
    driver().type_at_pace("0.0005", 30ms);
    // Leaving the field is what once raised the amount to the arrows' minimum of 0.1.
    click_centred(field("Note", section("Amount")));
    EXPECT_EQ(page::value_of(driver(), amount), "0.0005");
    page::save_screenshot(driver(), "tokens-09-small-amount");

    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Transfer completed", 30s);
    EXPECT_EQ(page::value_of(driver(), amount), "0.0005");
    // 500,000 lamports in all: the recipient's share and the provider fee.
    EXPECT_EQ(sol_balance(s_receiver), receiver_before + 500'000 - PROVIDER_FEE_LAMPORTS);
    EXPECT_EQ(sol_balance(s_fee_receiver), fee_before + PROVIDER_FEE_LAMPORTS);
    EXPECT_LT(sender_before - sol_balance(s_sender), 500'000 + 100'000u) << "more than the amount and the network fee left the sender";
    page::close_notices(driver());
}

TEST_F(TokenPagesE2E, TheSolTabReadsOnlyPlainNumbersAndSaysWhatATransferWillDo) {
    const uint64_t sender_before = sol_balance(s_sender);
    const uint64_t receiver_before = sol_balance(s_receiver);
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    const std::string amount = field("Amount (SOL)", section("Amount"));
    const std::string transfer = section("Amount") + button("Transfer");
    // "1,000.5" was once read as 1.0005 and "1e-3" as -13.
    for (const char* unread : {"1,000.5", "1e-3"}) {
        type_over(amount, unread);
        wait_for_text_in(section("Amount"), "Enter a plain number such as 1000.5.");
        EXPECT_EQ(page::value_of(driver(), amount), unread);
        wait_for_text_in("//*[@data-testid='estimate']", "≈ – USDC");
        click_centred(transfer);
    }
    page::save_screenshot(driver(), "tokens-10-unreadable-amount");

    // Before sending: what the recipient gets, and the fees.
    type_over(amount, "0.0005");
    wait_for_text_in("//*[@data-testid='sol-preview']", "Recipient receives: 0.00035 SOL");
    const std::string preview = text_of("//*[@data-testid='sol-preview']");
    EXPECT_NE(preview.find("Provider fee (taken from the amount): 0.00015 SOL"), std::string::npos) << preview;
    EXPECT_NE(preview.find("Network fee (paid on top by the payer): 0.000005 SOL"), std::string::npos) << preview;

    // The whole balance shown leaves nothing for the network's fee: said before anything is sent.
    const uint64_t balance = sol_balance(s_sender);
    std::string whole = std::to_string(balance / LAMPORTS_PER_SOL) + "." + std::to_string(LAMPORTS_PER_SOL + balance % LAMPORTS_PER_SOL).substr(1);
    whole.erase(whole.find_last_not_of('0') + 1);
    type_over(amount, whole);
    wait_for_text_in(section("Amount"), "The balance does not cover the amount and the network fee of 0.000005 SOL.");
    click_centred(transfer);
    page::save_screenshot(driver(), "tokens-11-balance-and-fee");

    // An amount it can send goes out, and nothing before it: the page runs one transfer at a
    // time, so one that a refused amount had started would have reached the chain first (or kept
    // this one from starting: the recipient would then have received another amount).
    type_over(amount, "0.0005");
    page::close_notices(driver());
    click_centred(transfer);
    page::wait_for_text(driver(), "Transfer completed", 30s);
    EXPECT_EQ(transactions_sent(), 1u) << "a refused amount was sent";
    EXPECT_EQ(sol_balance(s_receiver), receiver_before + 500'000 - PROVIDER_FEE_LAMPORTS);
    EXPECT_LT(sender_before - sol_balance(s_sender), 500'000 + 100'000u);
    page::close_notices(driver());
}

// The node stops answering once it has taken a transfer: the page says that the outcome is unknown
// and names the signature, never that the transfer failed. Once the node is back and the transfer
// has landed, a refresh of the transactions table settles it and lists its row.
TEST_F(TokenPagesE2E, ATransferWhoseNodeStopsAnsweringIsUnknownAndListedOnceSettled) {
    const uint64_t receiver_before = sol_balance(s_receiver);
    page::paste(driver(), field("Amount (SOL)", section("Amount")), "0.3");
    test_chain::set_transaction_mode(s_chain_url, "hold");
    test_chain::set_send_faults(s_chain_url, "close");
    click_centred(section("Amount") + button("Transfer"));
    page::wait_for_text(driver(), "Outcome unknown", 30s);
    const std::string notice = page::body_text(driver());
    EXPECT_NE(notice.find("outcome unknown for signature "), std::string::npos) << notice;
    EXPECT_NE(notice.find("look it up before sending again"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("Transfer failed"), std::string::npos) << notice;
    page::save_screenshot(driver(), "tokens-12-outcome-unknown");

    // The node is back and executes the transfer it held.
    test_chain::fail_next(s_chain_url, 0);
    EXPECT_EQ(test_chain::release_held(s_chain_url), 1);
    test_chain::set_transaction_mode(s_chain_url, "normal");
    EXPECT_EQ(sol_balance(s_receiver), receiver_before + 3 * LAMPORTS_PER_SOL / 10 - PROVIDER_FEE_LAMPORTS);
    page::close_notices(driver());

    driver().press_ctrl("x");
    wait_for_path("^/reports/transactions/ag$");
    page::wait_for_text(driver(), " records", 15s);
    EXPECT_EQ(page::body_text(driver()).find("0.300000 SOL"), std::string::npos);
    driver().click(page::labelled("Refresh current view"));
    page::wait_for_text(driver(), "0.300000 SOL", 15s);
    page::save_screenshot(driver(), "tokens-13-settled-in-the-table");
}

// The receiver holds tokens of a mint whose freeze authority is the sender: the chain refuses its
// freeze, and the notice says why in words while the program logs wait in the error log.
TEST_F(TokenPagesE2E, AFreezeTheChainRefusesSaysWhyAndKeepsTheLogsInTheErrorLog) {
    open_accounts_of("Receiver");
    driver().click(card_button(s_receiver_account, "Edit account"));
    page::wait_until_still(driver(), DIALOG);
    driver().click(in_dialog(button("Freeze account")));
    expect_reason_in_notice("Freeze failed", "the signer is not the mint's freeze authority");
    EXPECT_EQ(token_state(s_receiver_account), "initialized");
    page::save_screenshot(driver(), "tokens-14-freeze-refused");

    close_dialog();
    page::close_notices(driver());
    driver().click(page::labelled("Show last error"));
    page::wait_until_still(driver(), DIALOG);
    wait_for_text_in(DIALOG, "Program log: Error: owner does not match");
    close_dialog();
}

TEST_F(TokenPagesE2E, ATokenAmountFinerThanItsMintIsRefusedInWordsAndTheAmountTypedIsSent) {
    // The receiver wallet sends its tokens of a mint without decimals to the sender; last, as it
    // spends the receiver's SOL that the SOL tests count.
    page::close_notices(driver());
    driver().press_ctrl("t");
    wait_for_path("^/transfer$", 15s);
    click_centred("//*[@role='tab'][normalize-space(.)='Token (SPL)']");
    driver().find(section("Sender"));
    choose(field("Wallet", section("Sender")), page::option("Receiver"));
    choose(field("Token account", section("Sender")), page::option("ZERO"));
    wait_for_text_in(section("Sender"), "Balance: 5");
    page::paste(driver(), field("Public key", section("Receiver")), s_sender);
    const std::string amount = field("Token amount", section("Amount"));
    const std::string transfer = section("Amount") + button("Transfer");
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);

    // 1.5 once went out as 2 tokens "completed"; 0.4 failed with an internal error after the page
    // had let it go. Both are refused before anything is sent.
    for (const char* finer : {"1.5", "0.4"}) {
        type_over(amount, finer);
        wait_for_text_in(section("Amount"), "ZERO has 0 decimals.");
        EXPECT_EQ(page::value_of(driver(), amount), finer);
        click_centred(transfer);
    }
    page::save_screenshot(driver(), "tokens-15-zero-decimals");
    type_over(amount, "1,5");
    wait_for_text_in(section("Amount"), "Enter a plain number such as 1000.5.");
    click_centred(transfer);

    // The page runs one transfer at a time: one that a refused amount had started would have
    // reached the chain before this one (or kept this one from starting: then the balances
    // would be another amount's, 3 being no reading of the refused ones).
    type_over(amount, "3");
    page::close_notices(driver());
    click_centred(transfer);
    page::wait_for_text(driver(), "Token transfer completed", 30s);
    EXPECT_EQ(transactions_sent(), 1u) << "a refused amount was sent";
    EXPECT_EQ(token_balance(s_zero_account), "2");
    EXPECT_EQ(token_balance(s_sender_zero_account), "3");
    page::close_notices(driver());
}

}  // namespace
}  // namespace pelmor::testing
