// The boxes, wallets and seed recovery pages in the real window, against the real back end and
// the local test chain: a box is created, renamed and deleted; its seed drawer refuses a wrong
// password and shows the phrase for the right one; Solana and EVM wallets are derived from that
// phrase; a secret key and a watch-only key are imported and show their balances; the secret
// drawer shows the stored keys; a recovery finds the funded accounts of a phrase; a node that
// cannot be reached is named where balances and a recovery fail; a second recovery of a phrase
// says which wallets of another box hold its keys and shows their token accounts under both; and
// a box of a thousand wallets shows its first cards while drawing only the window's. The tests
// run in order on one program; each leaves the window where the next one starts.
//
// Keys and phrases made here are compared, never printed; screenshots blur them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "domains/keys/bip39.h"
#include "domains/keys/derivation.h"
#include "invoke_driver.h"
#include "page_helpers.h"
#include "platform/crypto/random.h"
#include "platform/solana/keypair.h"
#include "platform/sqlite/connection.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* PASSWORD = "Pages-Pa55!";
constexpr const char* WRONG_PASSWORD = "Wrong-Pa55!";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;

std::string in_card(const std::string& title, const std::string& text) { return card(title) + button(text); }
std::string radio(const std::string& label) { return "//label[normalize-space(.)='" + label + "']"; }

class PagesE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("pages");
        if (app == nullptr)
            return;
        fund_accounts();
        create_database();

        s_failure_blur = "table, textarea";
        start_window(app);
        log_in(PASSWORD);
    }

    // A phrase of our own with SOL on its accounts 0 and 2 (the scan must step over the empty
    // account 1), a keypair to import and a key to watch, each with a balance.
    static void fund_accounts() {
        crypto::SecretBytes entropy = crypto::random_secret(16);
        auto phrase = keys::mnemonic_from_entropy(entropy.span());
        ASSERT_TRUE(phrase.ok());
        s_recovery_phrase = std::string(phrase.value().view());
        for (auto [index, lamports] : {std::pair{0u, LAMPORTS_PER_SOL}, std::pair{2u, LAMPORTS_PER_SOL / 2}}) {
            auto key = keys::derive_solana_keypair(s_recovery_phrase, index);
            ASSERT_TRUE(key.ok());
            s_recovered_keys.push_back(key.value().public_key);
            test_chain::airdrop(s_chain_url, solana::Pubkey::parse(key.value().public_key).value(), lamports);
        }
        // The first recovered account also holds tokens: each box that recovers it shows them.
        solana::Keypair issuer = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL);
        const auto mint = test_chain::create_mint(s_chain_url, issuer, 0, solana::spl_token_program_id());
        s_recovered_account = test_chain::mint_to_owner(s_chain_url, issuer, mint,
                                                        solana::Pubkey::parse(s_recovered_keys[0]).value(), 7)
                                  .to_base58();
        solana::Keypair imported = test_chain::funded_keypair(s_chain_url, 2 * LAMPORTS_PER_SOL);
        s_import_secret = secret_base58(imported);
        s_import_public = imported.pubkey().to_base58();
        s_watch_public = test_chain::funded_keypair(s_chain_url, 3 * LAMPORTS_PER_SOL).pubkey().to_base58();
    }

    // The database the user logs into, made by the back end itself through the command driver.
    static void create_database() {
        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        InvokeRun run = run_commands(s_data_dir, s_chain_url,
                                     {command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}})});
        ASSERT_EQ(run.exit_code, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        ASSERT_TRUE(run.lines[0].contains("ok")) << run.lines[0].dump();
    }

    static std::string path() { return driver().execute("return location.pathname;").get<std::string>(); }

    // Waits until the back end has asked the test chain `method` about `account`.
    static void wait_for_rpc_call(const std::string& method, const std::string& account, std::chrono::seconds timeout = 20s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            for (const Json& call : test_chain::request_log(s_chain_url))
                if (call.value("method", "") == method && call["params"].is_array() && !call["params"].empty() &&
                    call["params"][0] == account)
                    return;
            if (std::chrono::steady_clock::now() > deadline)
                FAIL() << "the back end never called " << method << " for " << account;
            std::this_thread::sleep_for(100ms);
        }
    }

    // Fills the title field of the open dialog and, when given, chooses a wallet type.
    static void create_wallet(const std::string& title, const std::string& kind = "") {
        page::close_notices(driver());
        driver().click(button("Create wallet"));
        wait_for_dialog("Create wallet");
        page::paste(driver(), field("Title"), title);
        if (!kind.empty())
            driver().click(in_dialog(radio(kind)));
    }

    // Secrets of this test only; never printed.
    static inline std::string s_recovery_phrase;
    static inline std::string s_import_secret;
    static inline std::string s_box_phrase;  // read from the seed drawer
    static inline std::vector<std::string> s_recovered_keys;
    static inline std::string s_import_public;
    static inline std::string s_watch_public;
    static inline std::string s_recovered_account;  // the token account of the first recovered key
};

TEST_F(PagesE2E, ABoxIsCreatedRenamedAndDeleted) {
    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
    driver().find("//h2[normalize-space(.)='Boxes']");
    page::save_screenshot(driver(), "pages-01-no-boxes");

    page::close_notices(driver());
    driver().click(button("Create new box"));
    wait_for_dialog("Create new box");
    page::paste(driver(), field("Title"), "Main");
    page::paste(driver(), field("Description"), "Everyday wallets");
    driver().click(in_dialog(button("Create")));
    wait_for_card_text("Main", "Everyday wallets");

    driver().click(in_card("Main", "Edit"));
    wait_for_dialog("Edit box");
    EXPECT_EQ(page::value_of(driver(), field("Title")), "Main");
    page::paste(driver(), field("Title"), "Main vault");
    driver().click(in_dialog(button("Save")));
    driver().find(card("Main vault"));

    // The notices stand over the page's main button. Enter pressed twice, as a person does to be
    // sure: the first creates the box and closes the drawer, the second must not open it again.
    page::close_notices(driver());
    driver().click(button("Create new box"));
    wait_for_dialog("Create new box");
    driver().click(field("Title"));
    driver().type_at_pace(std::string("Temp") + WebDriver::ENTER + WebDriver::ENTER, 150ms);
    driver().find(card("Temp"));
    wait_for_no_dialog(10s);
    // Both keys were handled before the typing returned: a drawer the second one opened is in
    // the page once the frames after it are drawn.
    page::wait_for_frames(driver());
    EXPECT_EQ(driver().execute("return document.querySelector('[role=dialog]') === null;"), true)
        << "the second Enter opened the drawer again";
    EXPECT_EQ(driver().execute("return document.querySelectorAll('article').length;"), 2);
    page::save_screenshot(driver(), "pages-02-boxes");

    driver().click(in_card("Temp", "Edit"));
    wait_for_dialog("Edit box");
    driver().click(in_dialog(button("Delete")));
    driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue === null;", 10s,
                        Json::array({card("Temp")}));
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('article')].map((a) => a.getAttribute('aria-label'));"),
              Json::array({"Main vault"}));
    page::close_notices(driver());
}

TEST_F(PagesE2E, TheSeedDrawerShowsThePhraseOnlyForTheDatabasePassword) {
    driver().click(in_card("Main vault", "Recovery"));
    wait_for_dialog("Show seed phrase");
    page::paste(driver(), field("Password"), WRONG_PASSWORD);
    driver().click(in_dialog(button("Show")));
    Json shown = driver().wait_until("const e = document.querySelector('[role=dialog] [role=alert]'); return e && e.innerText;", 20s);
    EXPECT_EQ(shown, "Unseal failure: migration error: SQLite failure: `file is not a database`");
    EXPECT_EQ(driver().execute("return document.querySelectorAll('[role=dialog] table').length;"), 0);
    page::save_screenshot(driver(), "pages-03-seed-wrong-password");

    page::paste(driver(), field("Password"), PASSWORD);
    driver().click(in_dialog(button("Show")));
    Json words = driver().wait_until(R"JS(
const rows = [...document.querySelectorAll('[role=dialog] table tr')];
return rows.length > 0 ? rows.map((r) => [...r.cells].map((c) => c.innerText)) : null;
)JS", 20s);
    ASSERT_EQ(words.size(), 12u);
    std::string phrase;
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i][0], std::to_string(i + 1) + ".");
        phrase += (i == 0 ? "" : " ") + words[i][1].get<std::string>();
    }
    EXPECT_TRUE(keys::normalize_mnemonic(phrase).ok()) << "the drawer's words are not a valid phrase";
    s_box_phrase = phrase;
    EXPECT_EQ(driver().execute("return document.querySelectorAll('[role=dialog] [role=alert]').length;"), 0);
    page::save_screenshot(driver(), "pages-04-seed-phrase", "[role=dialog] table");

    // Closed and opened again, the drawer has forgotten both password and phrase.
    close_dialog();
    driver().click(in_card("Main vault", "Recovery"));
    wait_for_dialog("Show seed phrase");
    EXPECT_EQ(page::value_of(driver(), field("Password")), "");
    EXPECT_EQ(driver().execute("return document.querySelectorAll('[role=dialog] table').length;"), 0);
    close_dialog();
}

TEST_F(PagesE2E, SolanaAndEvmWalletsAreDerivedFromTheBoxPhrase) {
    ASSERT_FALSE(s_box_phrase.empty()) << "needs the phrase read in the seed drawer";
    driver().click(in_card("Main vault", "Wallets"));
    wait_for_path("^/boxes/[^/]+/wallets$");
    driver().find("//h2[normalize-space(.)='Wallets for box (Main vault)']");

    create_wallet("Sol 1");
    driver().click(in_dialog(button("Create")));
    auto solana = keys::derive_solana_keypair(s_box_phrase, 0);
    ASSERT_TRUE(solana.ok());
    wait_for_card_text("Sol 1", solana.value().public_key);
    wait_for_card_text("Sol 1", "0.000000000");
    EXPECT_NE(text_of(card("Sol 1")).find("Solana"), std::string::npos);

    create_wallet("Eth 1");
    driver().click(in_dialog("//input[@id=(//label[normalize-space(text())='Key scheme']/@for)]"));
    const std::string evm_option = "//*[@role='option'][normalize-space(.)='Ethereum / Arbitrum (secp256k1, Hyperliquid)']";
    page::wait_until_still(driver(), evm_option);
    driver().click(evm_option);
    driver().click(in_dialog(button("Create")));
    // The next index of the box: the Solana wallet took 0.
    auto evm = keys::derive_evm_key(s_box_phrase, 1);
    ASSERT_TRUE(evm.ok());
    wait_for_card_text("Eth 1", evm.value().public_key);
    std::string text = text_of(card("Eth 1"));
    EXPECT_NE(text.find("Ethereum / Arbitrum"), std::string::npos) << text;
    EXPECT_NE(text.find("–"), std::string::npos) << text;
    EXPECT_EQ(text.find("Accounts"), std::string::npos) << text;
}

TEST_F(PagesE2E, ImportedAndWatchOnlyWalletsShowTheirBalances) {
    create_wallet("Imported", "Import with secret key");
    page::paste(driver(), field("Secret key (base58)"), s_import_secret);
    page::wait_for_text(driver(), "to import an existing wallet. (solana_ed25519)");
    driver().click(in_dialog(button("Create")));
    wait_for_card_text("Imported", s_import_public);
    wait_for_card_text("Imported", "2.000000000");
    // A secret-key import is followed by the full sync, which reads the new wallet's accounts.
    wait_for_rpc_call("getTokenAccountsByOwner", s_import_public);

    create_wallet("Watched", "Watch-only (public key)");
    page::paste(driver(), field("Public key"), s_watch_public);
    page::wait_for_text(driver(), "without storing a secret key. (solana_ed25519)");
    driver().click(in_dialog(button("Create")));
    wait_for_card_text("Watched", "3.000000000");
    page::close_notices(driver());
    page::save_screenshot(driver(), "pages-05-wallets");

    // A card's tooltip is made under the pointer, beside the same button, and goes when it leaves.
    const std::string copy = card("Watched") + "//button[@aria-label='Copy public key']";
    const std::string button_before = driver().find(copy);
    driver().hover(copy);
    driver().find("//*[@role='tooltip'][normalize-space(.)='Copy public key']");
    EXPECT_EQ(driver().find(copy), button_before);
    driver().hover(card("Watched") + "//h5");
    driver().wait_until("return document.querySelector(\"[role='tooltip']\") === null;");

    // SOL that arrives later shows after the header's refresh, and after its shortcut.
    const solana::Pubkey watched = solana::Pubkey::parse(s_watch_public).value();
    test_chain::airdrop(s_chain_url, watched, 5 * LAMPORTS_PER_SOL);
    driver().click(page::labelled("Refresh current view"));
    wait_for_card_text("Watched", "8.000000000");
    test_chain::airdrop(s_chain_url, watched, LAMPORTS_PER_SOL);
    driver().press_ctrl("r", /*shift=*/true);
    wait_for_card_text("Watched", "9.000000000");

    // The node goes away: a refresh keeps the balances shown, marks them not current and says why.
    const std::string not_current = card("Watched") + "//*[@data-testid='balance'][@data-current='false']";
    const std::string current = card("Watched") + "//*[@data-testid='balance'][@data-current='true']";
    refresh_with_node(/*away=*/true);
    driver().find(not_current, 20s);
    EXPECT_NE(text_of(not_current).find("9.000000000"), std::string::npos) << text_of(not_current);
    driver().find(not_current + "//*[@role='img'][@aria-label='Not current']");
    page::wait_for_text(driver(), "Balances not current");
    page::wait_for_text(driver(), "The RPC node could not be reached. error sending request: ");
    page::save_screenshot(driver(), "pages-05b-balances-not-current");
    refresh_with_node(/*away=*/false);
    driver().find(current, 20s);
    EXPECT_EQ(driver().execute("return document.querySelectorAll(\"[aria-label='Not current']\").length;"), 0);
}

TEST_F(PagesE2E, TheSecretDrawerShowsTheStoredKeysAndForgetsThem) {
    driver().click(in_card("Imported", "Secret key"));
    wait_for_dialog("Show secret data");
    driver().wait_until("return document.querySelector('[role=dialog] textarea') !== null;", 10s);
    EXPECT_TRUE(page::value_of(driver(), field("Secret key")) == s_import_secret) << "the drawer shows another secret key";
    EXPECT_EQ(page::value_of(driver(), field("Public key")), s_import_public);
    EXPECT_EQ(page::value_of(driver(), field("Derivation path")), "imported");
    page::save_screenshot(driver(), "pages-06-secret-drawer", "[role=dialog] textarea");
    close_dialog();
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('textarea, input')].filter((e) => e.value === arguments[0]).length;",
                               Json::array({s_import_secret})),
              0);

    driver().click(in_card("Eth 1", "Secret key"));
    wait_for_dialog("Show secret data");
    driver().wait_until("return document.querySelector('[role=dialog] textarea') !== null;", 10s);
    EXPECT_TRUE(std::regex_match(page::value_of(driver(), field("Secret key")), std::regex("0x[0-9a-f]{64}")));
    EXPECT_EQ(page::value_of(driver(), field("Derivation path")), "m/44'/60'/0'/0/1");
    close_dialog();

    // A watch-only wallet has no stored keys: the back end's text.
    driver().click(in_card("Watched", "Secret key"));
    wait_for_dialog("Show secret data");
    Json shown = driver().wait_until("const e = document.querySelector('[role=dialog] [role=alert]'); return e && e.innerText;", 10s);
    EXPECT_TRUE(shown.get<std::string>().starts_with("Wallet not found: ")) << shown;
    close_dialog();
}

TEST_F(PagesE2E, ARecoveryFindsTheFundedAccountsOfAPhrase) {
    page::close_notices(driver());
    driver().press_ctrl("r");
    wait_for_path("^/recover-seed$");
    driver().find("//h2[normalize-space(.)='Recover from seed phrase']");
    page::paste(driver(), field("Box title", "//main"), "Recovered");
    page::paste(driver(), field("Seed phrase", "//main"), s_recovery_phrase);

    // With the node away the scan fails: the result says why, and the first step is not done.
    test_chain::fail_next(s_chain_url, 1000, "close");
    driver().click(button("Next step"));
    page::wait_for_text(driver(), "The RPC node could not be reached. rpc get_balance failed: error sending request: ", 30s);
    driver().find("//main//*[@aria-label='Import failed']");
    page::save_screenshot(driver(), "pages-06b-recovery-unreachable", "main textarea");
    test_chain::fail_next(s_chain_url, 0);
    page::close_notices(driver());
    driver().click("//main//button[contains(normalize-space(.), 'Enter seed phrase')]");
    driver().find(field("Seed phrase", "//main"));
    // Slow answers keep the scan on screen long enough to see its counter.
    test_chain::set_delay(s_chain_url, 300ms);
    driver().click(button("Next step"));
    Json counter = driver().wait_until(R"JS(
const o = document.querySelector('[role=status][aria-label="Recover from seed phrase"]');
return o && /\d+ \/ 60/.test(o.innerText) ? o.innerText.trim() : null;
)JS", 10s);
    page::save_screenshot(driver(), "pages-07-recovery-scan", "main textarea");
    test_chain::set_delay(s_chain_url, 0ms);
    EXPECT_TRUE(std::regex_search(counter.get<std::string>(), std::regex(R"(^\d+ / 60$)"))) << counter;

    page::wait_for_text(driver(), "Box created", 30s);
    page::wait_for_text(driver(), "Imported wallets: 2");
    // The full sync ran before the result was shown.
    wait_for_rpc_call("getTokenAccountsByOwner", s_recovered_keys[1]);
    page::save_screenshot(driver(), "pages-08-recovery-result");

    driver().click(button("Next step"));
    page::wait_for_text(driver(), "Do you want to open the new box \"Recovered\" now?");
    driver().click(button("Yes, open box"));
    wait_for_path("^/boxes/[^/]+/wallets$");
    driver().find("//h2[normalize-space(.)='Wallets for box (Recovered)']");
    wait_for_card_text("Recovered 1", s_recovered_keys[0]);
    wait_for_card_text("Recovered 1", "1.000000000");
    wait_for_card_text("Recovered 2", s_recovered_keys[1]);
    wait_for_card_text("Recovered 2", "0.500000000");
    EXPECT_EQ(driver().execute("return document.querySelectorAll('article').length;"), 2);
    EXPECT_EQ(driver().execute("return document.querySelectorAll(\"main [aria-label='Import failed']\").length;"), 0);
    page::close_notices(driver());
    page::save_screenshot(driver(), "pages-09-recovered-wallets");
}

// The same phrase recovered into a second box: the result names the first box's wallets that
// hold the keys already, and both records of a key show its token account.
TEST_F(PagesE2E, ARecoveryOfKeysAnotherBoxHoldsSaysSoAndEachCopyShowsTheirAccounts) {
    ASSERT_FALSE(s_recovered_account.empty());
    page::close_notices(driver());
    driver().press_ctrl("r");
    wait_for_path("^/recover-seed$");
    page::paste(driver(), field("Box title", "//main"), "Recovered again");
    page::paste(driver(), field("Seed phrase", "//main"), s_recovery_phrase);
    driver().click(button("Next step"));
    page::wait_for_text(driver(), "Box created", 30s);
    page::wait_for_text(driver(), "Already in another box");
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('main li')].map((e) => e.innerText.trim());"),
              Json::array({"Recovered: Recovered 1", "Recovered: Recovered 2"}));
    page::save_screenshot(driver(), "pages-09b-recovered-again");

    driver().click(button("Next step"));
    driver().click(button("Yes, open box"));
    driver().find("//h2[normalize-space(.)='Wallets for box (Recovered again)']");
    page::close_notices(driver());
    driver().click(card_button("Recovered 1", "Accounts"));
    driver().find("//h1[normalize-space(.)='Token Accounts for Wallet (Recovered 1)']", 20s);
    wait_for_card_text(s_recovered_account, "Balance:7");

    // The first box's record of the key shows the same account.
    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
    driver().click(in_card("Recovered", "Wallets"));
    driver().find("//h2[normalize-space(.)='Wallets for box (Recovered)']");
    driver().click(card_button("Recovered 1", "Accounts"));
    driver().find("//h1[normalize-space(.)='Token Accounts for Wallet (Recovered 1)']", 20s);
    wait_for_card_text(s_recovered_account, "Balance:7");
    page::close_notices(driver());
}

// A box of a thousand wallets: the page shows its first cards at once, draws only the cards in
// the window (so it reads only their balances), answers while it reads them, and a scroll to the
// end brings the last wallet. The first wallet's 250 token accounts are read a window at a time:
// the first cards at once, the last ones when a scroll reaches them.
TEST_F(PagesE2E, ABoxOfAThousandWalletsShowsItsFirstCardsAndDrawsOnlyTheWindow) {
    constexpr int WALLETS = 1000;
    const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}});
    InvokeRun run = run_commands(s_data_dir, s_chain_url, {unseal, command("wallet_box_create", {{"title", "Many"}, {"description", ""}})});
    ASSERT_EQ(run.lines.size(), 2u);
    ASSERT_TRUE(run.lines[1].contains("ok")) << run.lines[1].dump();
    const std::string box = run.lines[1]["ok"]["id"];
    std::vector<Json> wallets{unseal};
    for (int i = 1; i <= WALLETS; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Many %04d", i);
        wallets.push_back(command("wallet_create_watch_only", {{"boxId", box}, {"title", title}, {"description", ""},
                                                               {"publicKey", solana::Keypair::generate().pubkey().to_base58()}}));
    }
    run = run_commands(s_data_dir, s_chain_url, wallets);
    ASSERT_EQ(run.lines.size(), wallets.size());
    for (const auto& line : run.lines)
        ASSERT_TRUE(line.contains("ok")) << line.dump();
    // The page keeps the back end's order.
    run = run_commands(s_data_dir, s_chain_url, {unseal, command("wallet_list_for_box", {{"boxId", box}})});
    ASSERT_EQ(run.lines.size(), 2u);
    ASSERT_EQ(run.lines[1]["ok"].size(), static_cast<size_t>(WALLETS));
    const std::string first = run.lines[1]["ok"].front()["title"];
    const std::string last = run.lines[1]["ok"].back()["title"];

    page::close_notices(driver());
    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
    driver().click(in_card("Many", "Wallets"));
    driver().find("//h2[normalize-space(.)='Wallets for box (Many)']", 20s);
    driver().find(card(first), 20s);
    const auto drawn = [] { return driver().execute("return document.querySelectorAll('article').length;").get<int>(); };
    EXPECT_GT(drawn(), 0);
    EXPECT_LT(drawn(), 100);
    const auto shown = [](const std::string& title) {
        return driver().execute("return document.querySelector(`article[aria-label=\"${arguments[0]}\"]`) !== null;",
                                Json::array({title})).get<bool>();
    };
    EXPECT_FALSE(shown(last));
    // The window answers (a click opens the create dialog) while the shown cards read their balances.
    driver().click(button("Create wallet"));
    wait_for_dialog("Create wallet");
    close_dialog();
    wait_for_card_text(first, "0.000000000");

    driver().execute("window.scrollTo(0, document.documentElement.scrollHeight); return null;");
    driver().find(card(last), 20s);
    EXPECT_LT(drawn(), 100);
    EXPECT_FALSE(shown(first));
    wait_for_card_text(last, "0.000000000");
    page::save_screenshot(driver(), "pages-10-thousand-wallets");

    // Token accounts are rows a synchronization writes; a wallet with this many is written here.
    constexpr int ACCOUNTS = 250;
    const std::string first_id = run.lines[1]["ok"].front()["id"];
    {
        const std::string key(PASSWORD);
        auto connection = sqlite::Connection::open_encrypted(
            s_data_dir / "pelmor.db", sqlite::Connection::OpenMode::ReadWriteExisting,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
        ASSERT_TRUE(connection.ok());
        for (int i = 0; i < ACCOUNTS; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%04d", i);
            // Unlisted mints: each card is titled by its mint, and the list is in mint order.
            ASSERT_TRUE(connection.value()
                            ->execute("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, "
                                      "decimals, is_frozen, origin) VALUES (?1, ?2, ?3, ?4, 'classic', 1, 0, 0, 'transfer-sync')",
                                      {std::string("many-") + number, first_id, std::string("Ata") + number,
                                       std::string("Mint") + number})
                            .ok());
        }
    }
    driver().execute("window.scrollTo(0, 0); return null;");
    driver().find(card(first), 20s);
    driver().click(in_card(first, "Accounts"));
    driver().find("//h1[normalize-space(.)='Token Accounts for Wallet (" + first + ")']", 20s);
    driver().find(card("Ata0000"), 20s);
    EXPECT_LT(drawn(), 100);
    EXPECT_FALSE(shown("Ata0249"));
    driver().execute("window.scrollTo(0, document.documentElement.scrollHeight); return null;");
    driver().find(card("Ata0249"), 20s);
    EXPECT_LT(drawn(), 100);
    EXPECT_FALSE(shown("Ata0000"));

    // The graph of them all: it shows its first nodes and stores the place of every node, in
    // pieces read off the window's thread.
    driver().press_ctrl("g");
    wait_for_path("^/topology$");
    driver().find("//div[contains(@class,'react-flow__node')]", 60s);
    const auto stored_nodes = [&] {
        InvokeRun read = run_commands(s_data_dir, s_chain_url, {unseal, command("load_topology_config")});
        std::vector<std::string> ids;
        if (read.lines.size() == 2 && read.lines[1].contains("ok") && read.lines[1]["ok"].is_object())
            for (const auto& place : read.lines[1]["ok"].value("places", Json::array()))
                ids.push_back(place[0]);
        return ids;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> ids = stored_nodes();
    while (std::find(ids.begin(), ids.end(), "ta:Ata0249") == ids.end() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        ids = stored_nodes();
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), "wallet:" + first_id), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "ta:Ata0249"), ids.end());
    EXPECT_GT(ids.size(), static_cast<size_t>(WALLETS + ACCOUNTS));
    // The window answers: the menu's entry leads on to the boxes.
    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
}

}  // namespace
}  // namespace pelmor::testing
