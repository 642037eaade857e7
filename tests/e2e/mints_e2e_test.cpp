// The mints page in the real window, against the real back end and the local test chain: a mint
// is created on chain with an initial supply and recorded in the list, more tokens are minted to
// another wallet, the mint authority is handed on (after which the old one's minting is refused
// with the reason) and the freeze authority removed, supplies that cannot be read say why, a
// Token-2022 mint goes through the same three dialogs, and the list is exported to a file, found to
// hold nothing new by the database it came from and imported into a fresh database. Typed with
// real key presses, decimals out of range and amounts finer than the mint stay as typed, are said
// to be wrong and send nothing; closing "Mint more" without minting synchronizes nothing. The
// chain's own accounts are read to check each step. The tests run in order on one program; each
// leaves the window where the next one starts.
//
// Secret keys made here are handed to the back end, never printed.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

constexpr const char* PASSWORD = "Mints-Pa55!";
constexpr const char* SYMBOL = "E2E";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;

// The parts of an SPL mint account the tests look at (the token program's fixed layout:
// mint authority option and key, supply, decimals, initialised flag, freeze authority option and key).
struct MintAccount {
    std::optional<std::string> mint_authority;
    uint64_t supply = 0;
    int decimals = -1;
    std::optional<std::string> freeze_authority;
};

std::optional<std::string> optional_key(const std::vector<uint8_t>& data, size_t at) {
    if (data[at] == 0)
        return std::nullopt;
    return solana::Pubkey::from_bytes(std::span<const uint8_t, 32>(data.data() + at + 4, 32)).to_base58();
}

class MintsE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("mints");
        if (app == nullptr)
            return;
        std::filesystem::create_directories(s_data_dir / "elsewhere");
        s_export_file = s_data_dir / "elsewhere" / "mints-export.json";
        s_fresh_db = s_data_dir / "fresh" / "fresh.db";
        s_dialog_log = s_data_dir / "dialogs.log";
        prepare_databases();

        // The file dialogs answer in turn: the export's save, the import into the same database,
        // the login's pick of the fresh database, the import into it.
        const Json answers = Json::array({s_export_file.string(), s_export_file.string(), s_fresh_db.string(), s_export_file.string()});
        start_window(app, {{"PELMOR_TEST_DIALOG_ANSWERS", answers.dump()}, {"PELMOR_TEST_DIALOG_LOG", s_dialog_log.string()}});
        log_in(PASSWORD);
    }

    static InvokeRun invoke_in(const std::filesystem::path& data_dir, const std::vector<Json>& requests) {
        return run_commands(data_dir, s_chain_url, requests);
    }

    // The database the user logs into, with a box holding two funded wallets made from secret
    // keys (the minter signs, the holder receives and later holds the authorities); and a fresh
    // database of the same network, in a folder of its own, for the import.
    static void prepare_databases() {
        solana::Keypair minter = test_chain::funded_keypair(s_chain_url, 5 * LAMPORTS_PER_SOL);
        solana::Keypair holder = test_chain::funded_keypair(s_chain_url, 2 * LAMPORTS_PER_SOL);
        s_minter = minter.pubkey().to_base58();
        s_holder = holder.pubkey().to_base58();

        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}});
        InvokeRun run = invoke_in(s_data_dir, {command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}}),
                                               unseal, command("wallet_box_create", {{"title", "Main"}, {"description", ""}})});
        ASSERT_EQ(run.exit_code, 0);
        ASSERT_EQ(run.lines.size(), 3u);
        ASSERT_TRUE(run.lines[2].contains("ok")) << run.lines[2].dump();
        const std::string box = run.lines[2]["ok"]["id"];
        run = invoke_in(s_data_dir, {unseal,
                                     command("wallet_import_with_secret", {{"boxId", box}, {"title", "Minter"}, {"description", ""},
                                                                           {"base58Secret", secret_base58(minter)}}),
                                     command("wallet_import_with_secret", {{"boxId", box}, {"title", "Holder"}, {"description", ""},
                                                                           {"base58Secret", secret_base58(holder)}})});
        ASSERT_EQ(run.lines.size(), 3u);
        for (const auto& line : run.lines)
            ASSERT_TRUE(line.contains("ok")) << "a wallet import failed";

        const std::filesystem::path fresh_dir = s_fresh_db.parent_path();
        std::filesystem::create_directories(fresh_dir);
        std::ofstream(fresh_dir / "store.json") << Json{{"db_path", s_fresh_db.string()}}.dump();
        run = invoke_in(fresh_dir, {command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}})});
        ASSERT_EQ(run.lines.size(), 1u);
        ASSERT_TRUE(run.lines[0].contains("ok")) << run.lines[0].dump();
    }

    static void open_mints_page() {
        driver().press_ctrl("m");
        driver().wait_until("return location.pathname === '/mints';", 10s);
        driver().find("//h2[normalize-space(.)='Mints']", 20s);
    }

    // Picks the option of the dialog's choice `label` that starts with `starts_with`.
    static void choose_in_dialog(const std::string& label, const std::string& starts_with) {
        choose(field(label), page::option_starting(starts_with));
    }

    static std::vector<std::string> card_titles() {
        return driver().execute("return [...document.querySelectorAll('article')].map((a) => a.getAttribute('aria-label'));")
            .get<std::vector<std::string>>();
    }

    static MintAccount read_mint(const std::string& address, const solana::Pubkey& program = solana::spl_token_program_id()) {
        auto info = test_chain::client(s_chain_url).get_account_info(solana::Pubkey::parse(address).value());
        MintAccount mint;
        if (!info.ok() || !info.value().has_value() || info.value()->data.size() < 82) {
            ADD_FAILURE() << "no mint account at " << address;
            return mint;
        }
        const std::vector<uint8_t>& data = info.value()->data;
        EXPECT_EQ(info.value()->owner, program);
        mint.mint_authority = optional_key(data, 0);
        for (int i = 7; i >= 0; --i)
            mint.supply = (mint.supply << 8) | data[36 + static_cast<size_t>(i)];
        mint.decimals = data[44];
        mint.freeze_authority = optional_key(data, 46);
        return mint;
    }

    static std::vector<Json> dialog_requests() {
        std::vector<Json> out;
        std::ifstream in(s_dialog_log);
        for (std::string line; std::getline(in, line);)
            out.push_back(Json::parse(line));
        return out;
    }

    // Whether the chain was asked for a wallet's token accounts: what a synchronization does first.
    static bool synchronized(const Json& log) {
        for (const auto& entry : log)
            if (entry["method"] == "getTokenAccountsByOwner")
                return true;
        return false;
    }

    // The chain's request log once it holds, after its first `seen` entries, a request naming
    // the listed mint (the page reading its supply).
    static Json log_after_a_supply_read(size_t seen) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            const Json log = test_chain::request_log(s_chain_url);
            for (size_t i = seen; i < log.size(); ++i)
                if (log[i]["params"].dump().find(s_mint) != std::string::npos)
                    return log;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the page never read the mint's supply");
            std::this_thread::sleep_for(100ms);
        }
    }

    // The symbols of the mint list as the back end answers the page now.
    static std::vector<std::string> stored_symbols() {
        const Json listed = page::invoke(driver(), "mints_load_with_supply");
        std::vector<std::string> symbols;
        for (const auto& mint : listed.value("ok", Json::array()))
            symbols.push_back(mint.value("symbol", ""));
        return symbols;
    }

    static void show_last_error_contains(const std::vector<std::string>& texts) {
        page::close_notices(driver());
        driver().click(page::labelled("Show last error"));
        driver().find(DIALOG);
        page::wait_until_still(driver(), DIALOG);
        for (const auto& text : texts)
            page::wait_for_text(driver(), text);
    }

    static inline std::filesystem::path s_export_file;
    static inline std::filesystem::path s_fresh_db;
    static inline std::filesystem::path s_dialog_log;
    static inline std::string s_minter;
    static inline std::string s_holder;
    static inline std::string s_mint;  // the address of the mint the suite creates
};

TEST_F(MintsE2E, AMintIsCreatedOnChainWithItsSupplyAndListed) {
    open_mints_page();
    EXPECT_TRUE(card_titles().empty());
    page::save_screenshot(driver(), "mints-01-empty");

    driver().click(button("Create mint"));
    wait_for_dialog("Create SPL Mint");
    page::paste(driver(), field("Token symbol"), SYMBOL);
    choose_in_dialog("Wallet (fee payer & mint authority)", "Minter");
    choose_in_dialog("Freeze authority", "Holder");
    // Decimals out of range stay as typed and keep the button disabled (18 once became 1, and a
    // mint with 1 decimal went on chain for good).
    const std::string create = in_dialog(button("Create mint"));
    type_over(field("Decimals"), "18");
    page::wait_for_text(driver(), "Enter a whole number from 0 to 9.");
    EXPECT_EQ(page::value_of(driver(), field("Decimals")), "18");
    EXPECT_TRUE(is_disabled(create));
    // A supply finer than the decimals is said in words, not rounded.
    type_over(field("Decimals"), "0");
    type_over(field("Initial supply"), "0.5");
    page::wait_for_text(driver(), std::string(SYMBOL) + " has 0 decimals.");
    EXPECT_TRUE(is_disabled(create));
    page::save_screenshot(driver(), "mints-02a-create-refused");
    type_over(field("Decimals"), "6");
    type_over(field("Initial supply"), "1.5");
    choose_in_dialog("Scale", "Thousands");
    page::wait_for_text(driver(), "Resulting initial supply: 1k500");
    EXPECT_FALSE(is_disabled(create));
    page::save_screenshot(driver(), "mints-02-create-dialog");

    // Slow answers keep the overlay and its stage on screen long enough to see them.
    test_chain::set_delay(s_chain_url, 300ms);
    driver().click(in_dialog(button("Create mint")));
    Json stage = driver().wait_until(R"JS(
const o = document.querySelector('[role=status][aria-label="Create SPL Mint"]');
return o && o.innerText.trim() !== '' ? o.innerText.trim() : null;
)JS", 10s);
    page::save_screenshot(driver(), "mints-03-creating");
    test_chain::set_delay(s_chain_url, 0ms);
    EXPECT_TRUE(stage == "starting" || stage == "db_upsert" || stage == "done") << stage;

    wait_for_card_text(SYMBOL, "Total supply:1k500", 30s);
    wait_for_no_dialog();
    EXPECT_EQ(card_titles(), std::vector<std::string>{SYMBOL});
    page::close_notices(driver());
    page::save_screenshot(driver(), "mints-04-created");

    // The listed address is the mint the chain holds, with the supply on the minter's account.
    driver().click(card_button(SYMBOL, "Edit"));
    wait_for_dialog("Edit mint");
    s_mint = page::value_of(driver(), field("Mint address"));
    close_dialog();
    MintAccount mint = read_mint(s_mint);
    EXPECT_EQ(mint.supply, 1'500'000'000u);
    EXPECT_EQ(mint.decimals, 6);
    EXPECT_EQ(mint.mint_authority, s_minter);
    EXPECT_EQ(mint.freeze_authority, s_holder);
}

TEST_F(MintsE2E, MoreTokensAreMintedToAnotherWallet) {
    ASSERT_FALSE(s_mint.empty()) << "needs the mint created before";
    driver().click(card_button(SYMBOL, "Mint more"));
    wait_for_dialog("Mint more tokens");
    page::wait_for_text(driver(), "Mint: " + s_mint);
    choose_in_dialog("Wallet (fee payer & mint authority)", "Minter");
    type_over(field("Amount"), "0.0000001");
    page::wait_for_text(driver(), std::string(SYMBOL) + " has 6 decimals.");
    EXPECT_TRUE(is_disabled(in_dialog(button("Mint tokens"))));
    type_over(field("Amount"), "1,000.5");
    page::wait_for_text(driver(), "Enter a plain number such as 1000.5.");
    EXPECT_EQ(page::value_of(driver(), field("Amount")), "1,000.5");
    page::paste(driver(), field("Amount"), "2");
    choose_in_dialog("Recipient wallet (optional)", "Holder");
    page::wait_for_text(driver(), "Resulting amount: 2.000000");
    page::save_screenshot(driver(), "mints-05-mint-more");
    driver().click(in_dialog(button("Mint tokens")));
    page::wait_for_text(driver(), "Tokens minted", 30s);
    wait_for_no_dialog();
    wait_for_card_text(SYMBOL, "Total supply:1k502", 30s);

    EXPECT_EQ(read_mint(s_mint).supply, 1'502'000'000u);
    const auto holder = solana::Pubkey::parse(s_holder).value();
    const auto ata = solana::associated_token::address(holder, solana::Pubkey::parse(s_mint).value(), solana::spl_token_program_id());
    auto accounts = test_chain::client(s_chain_url).get_token_accounts_by_owner(holder, solana::spl_token_program_id());
    ASSERT_TRUE(accounts.ok());
    ASSERT_EQ(accounts.value().size(), 1u);
    EXPECT_EQ(accounts.value()[0].pubkey, ata.to_base58());
    page::close_notices(driver());
}

TEST_F(MintsE2E, ClosingMintMoreWithoutMintingStartsNoSynchronization) {
    ASSERT_FALSE(s_mint.empty()) << "needs the mint created before";
    (void)test_chain::request_log(s_chain_url, /*clear=*/true);
    driver().click(card_button(SYMBOL, "Mint more"));
    wait_for_dialog("Mint more tokens");
    driver().click(in_dialog(button("Cancel")));
    wait_for_no_dialog();
    // A synchronization the closing started would be asked of the node before the page's next
    // read: the supplies the refresh reads.
    const size_t seen = test_chain::request_log(s_chain_url).size();
    page::close_notices(driver());
    driver().click(page::labelled("Refresh current view"));
    EXPECT_FALSE(synchronized(log_after_a_supply_read(seen))) << "closing the drawer synchronized the token accounts";
}

TEST_F(MintsE2E, AddingAMintByHandKeepsDecimalsOutOfRangeAsTypedAndStoresNothing) {
    driver().click(button("Add mint to database"));
    wait_for_dialog("Add new mint");
    page::paste(driver(), field("Symbol"), "HAND");
    page::paste(driver(), field("Mint address"), s_holder);
    // 25 once became 2 and Enter stored it.
    type_over(field("Decimals"), "25");
    driver().type_at_pace(WebDriver::ENTER, 30ms);
    page::wait_for_text(driver(), "Enter a whole number from 0 to 18.");
    EXPECT_EQ(page::value_of(driver(), field("Decimals")), "25");
    EXPECT_TRUE(is_disabled(in_dialog(button("Create"))));
    page::save_screenshot(driver(), "mints-05a-decimals-out-of-range");
    close_dialog();
    // A later answer: the list as the back end holds it after everything the page sent before.
    EXPECT_EQ(stored_symbols(), std::vector<std::string>{SYMBOL});
    EXPECT_EQ(card_titles(), std::vector<std::string>{SYMBOL});
}

TEST_F(MintsE2E, TheMintAuthorityIsHandedOnAndTheFreezeAuthorityRemoved) {
    ASSERT_FALSE(s_mint.empty()) << "needs the mint created before";
    driver().click(card_button(SYMBOL, "Change authority"));
    wait_for_dialog(std::string("Change token authority for ") + SYMBOL);
    choose_in_dialog("Wallet (current mint authority)", "Minter");
    page::paste(driver(), field("New authority (optional)"), " " + s_holder + " ");
    driver().click(in_dialog(button("Update authority")));
    page::wait_for_text(driver(), "New mint authority set.", 30s);
    wait_for_no_dialog();
    EXPECT_EQ(read_mint(s_mint).mint_authority, s_holder);

    // The minter is no longer the mint authority: the chain refuses its minting, and the notice
    // says so in words while the program logs wait in the error log.
    page::close_notices(driver());
    driver().click(card_button(SYMBOL, "Mint more"));
    wait_for_dialog("Mint more tokens");
    choose_in_dialog("Wallet (fee payer & mint authority)", "Minter");
    page::paste(driver(), field("Amount"), "1");
    driver().click(in_dialog(button("Mint tokens")));
    expect_reason_in_notice("Mint failed", "the signer is not the mint's mint authority");
    page::save_screenshot(driver(), "mints-05b-mint-refused");
    close_dialog();
    show_last_error_contains({"Program log: Error: owner does not match"});
    close_dialog();
    EXPECT_EQ(read_mint(s_mint).supply, 1'502'000'000u);

    page::close_notices(driver());
    driver().click(card_button(SYMBOL, "Change authority"));
    wait_for_dialog(std::string("Change token authority for ") + SYMBOL);
    choose_in_dialog("Authority type", "Freeze authority");
    choose_in_dialog("Wallet (current freeze authority)", "Holder");
    page::save_screenshot(driver(), "mints-06-remove-freeze-authority");
    driver().click(in_dialog(button("Update authority")));
    page::wait_for_text(driver(), "freeze authority set to None.", 30s);
    wait_for_no_dialog();
    MintAccount mint = read_mint(s_mint);
    EXPECT_EQ(mint.freeze_authority, std::nullopt);
    EXPECT_EQ(mint.mint_authority, s_holder);
    page::close_notices(driver());
}

// With the node away, every card says "–" for its supply with the reason, and the page says once
// that the node could not be reached; once it is back, a refresh shows the supply again.
TEST_F(MintsE2E, SuppliesThatCannotBeReadSayWhy) {
    ASSERT_FALSE(s_mint.empty()) << "needs the mint created before";
    refresh_with_node(/*away=*/true);
    driver().find(card(SYMBOL) + "//*[@role='img'][@aria-label='Supply not read']", 20s);
    wait_for_card_text(SYMBOL, "Total supply: –");
    page::wait_for_text(driver(), "Supplies could not be read");
    page::wait_for_text(driver(), "The RPC node could not be reached. error sending request: ");
    page::save_screenshot(driver(), "mints-06a-supplies-unreachable");
    refresh_with_node(/*away=*/false);
    wait_for_card_text(SYMBOL, "Total supply:1k502", 20s);
    EXPECT_EQ(driver().execute("return document.querySelectorAll(\"[aria-label='Supply not read']\").length;"), 0);
}

// A Token-2022 mint through the same three dialogs, each set to that program; the row is deleted
// again so that the list holds one mint for the export.
TEST_F(MintsE2E, AToken2022MintIsCreatedMintedAndItsAuthorityHandedOn) {
    constexpr const char* SYMBOL_2022 = "T22";
    const std::string program_2022 = "//label[normalize-space(.)='Token-2022']";

    driver().click(button("Create mint"));
    wait_for_dialog("Create SPL Mint");
    page::paste(driver(), field("Token symbol"), SYMBOL_2022);
    choose_in_dialog("Wallet (fee payer & mint authority)", "Minter");
    driver().click(in_dialog(program_2022));
    page::paste(driver(), field("Initial supply"), "3");
    choose_in_dialog("Freeze authority", "Holder");
    driver().click(in_dialog(button("Create mint")));
    wait_for_card_text(SYMBOL_2022, "Total supply:3", 30s);
    wait_for_no_dialog();
    page::close_notices(driver());
    driver().click(card_button(SYMBOL_2022, "Edit"));
    wait_for_dialog("Edit mint");
    const std::string mint_2022 = page::value_of(driver(), field("Mint address"));
    close_dialog();
    EXPECT_EQ(read_mint(mint_2022, solana::token_2022_program_id()).supply, 3'000'000u);

    driver().click(card_button(SYMBOL_2022, "Mint more"));
    wait_for_dialog("Mint more tokens");
    choose_in_dialog("Wallet (fee payer & mint authority)", "Minter");
    driver().click(in_dialog(program_2022));
    page::paste(driver(), field("Amount"), "4");
    page::save_screenshot(driver(), "mints-06b-token-2022-mint-more");
    driver().click(in_dialog(button("Mint tokens")));
    page::wait_for_text(driver(), "Tokens minted", 30s);
    wait_for_no_dialog();
    wait_for_card_text(SYMBOL_2022, "Total supply:7", 30s);
    EXPECT_EQ(read_mint(mint_2022, solana::token_2022_program_id()).supply, 7'000'000u);
    page::close_notices(driver());

    driver().click(card_button(SYMBOL_2022, "Change authority"));
    wait_for_dialog(std::string("Change token authority for ") + SYMBOL_2022);
    choose_in_dialog("Wallet (current mint authority)", "Minter");
    driver().click(in_dialog(program_2022));
    page::paste(driver(), field("New authority (optional)"), s_holder);
    driver().click(in_dialog(button("Update authority")));
    page::wait_for_text(driver(), "New mint authority set.", 30s);
    wait_for_no_dialog();
    EXPECT_EQ(read_mint(mint_2022, solana::token_2022_program_id()).mint_authority, s_holder);
    page::close_notices(driver());

    driver().click(card_button(SYMBOL_2022, "Edit"));
    wait_for_dialog("Edit mint");
    driver().click(in_dialog(button("Delete")));
    wait_for_no_dialog();
    driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue === null;", 10s,
                        Json::array({card(SYMBOL_2022)}));
    EXPECT_EQ(card_titles(), std::vector<std::string>{SYMBOL});
    page::close_notices(driver());
}

TEST_F(MintsE2E, TheListIsExportedAndRefusedByTheDatabaseItCameFrom) {
    ASSERT_FALSE(s_mint.empty()) << "needs the mint created before";
    page::close_notices(driver());
    driver().click(button("Export"));
    page::wait_for_text(driver(), "Export saved", 20s);
    page::wait_for_text(driver(), s_export_file.string());
    // One export, one notice.
    EXPECT_EQ(driver().execute("return document.querySelectorAll('.mantine-Notification-root').length;"), 1);
    page::save_screenshot(driver(), "mints-07-exported");

    std::ifstream in(s_export_file);
    std::stringstream text;
    text << in.rdbuf();
    Json file = Json::parse(text.str());
    EXPECT_EQ(file["version"], 1);
    EXPECT_EQ(file["cluster"], "devnet");
    EXPECT_TRUE(file["exported_at"].is_number_integer());
    EXPECT_EQ(file["mints"], (Json::array({{{"symbol", SYMBOL}, {"address", s_mint}, {"decimals", 6}}})));
    EXPECT_NE(text.str().find("\n  \"mints\": ["), std::string::npos) << "written as the back end answered it";

    // Read back into the database it came from, the list holds nothing new: that is what is said.
    page::close_notices(driver());
    driver().click(button("Import"));
    page::wait_for_text(driver(), "Nothing new: all 1 mints are already in the list.", 20s);
    EXPECT_EQ(page::body_text(driver()).find("Import partially completed"), std::string::npos);
    page::save_screenshot(driver(), "mints-08-import-nothing-new");
    EXPECT_EQ(card_titles(), std::vector<std::string>{SYMBOL});

    const std::vector<Json> dialogs = dialog_requests();
    ASSERT_GE(dialogs.size(), 2u);
    const Json filters = Json::array({{{"name", "JSON"}, {"extensions", {"json"}}}});
    EXPECT_EQ(dialogs[0]["command"], "save");
    EXPECT_EQ(dialogs[0]["args"]["title"], "Export mints");
    EXPECT_EQ(dialogs[0]["args"]["defaultPath"], "pelmor.mints.json");
    EXPECT_EQ(dialogs[0]["args"]["filters"], filters);
    EXPECT_EQ(dialogs[1]["command"], "open");
    EXPECT_EQ(dialogs[1]["args"]["title"], "Import mints");
    EXPECT_EQ(dialogs[1]["args"]["filters"], filters);
}

TEST_F(MintsE2E, TheListIsImportedIntoAFreshDatabase) {
    ASSERT_FALSE(s_mint.empty()) << "needs the exported list";
    page::close_notices(driver());
    driver().click(button("Logout"));
    page::wait_for_text(driver(), "Select existing DB");
    driver().click(button("Select existing DB"));
    page::wait_for_text(driver(), s_fresh_db.string());
    page::paste(driver(), KEY_FIELD, PASSWORD);
    driver().click(button("Login"));
    driver().find(button("Logout"), 20s);
    page::close_notices(driver());

    open_mints_page();
    EXPECT_TRUE(card_titles().empty());
    driver().click(button("Import"));
    page::wait_for_text(driver(), "Import completed", 20s);
    // The supply is read from the chain for the new database's row.
    wait_for_card_text(SYMBOL, "Total supply:1k502", 30s);
    EXPECT_EQ(card_titles(), std::vector<std::string>{SYMBOL});
    page::close_notices(driver());
    page::save_screenshot(driver(), "mints-09-imported-fresh");
}

}  // namespace
}  // namespace pelmor::testing
