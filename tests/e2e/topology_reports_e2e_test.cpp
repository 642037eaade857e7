// The topology view and the transaction reports in the real window, against the real back end and
// the local test chain. A box holds two wallets whose keys the chain knows, one with a token
// account of a mint in the mint list. The graph shows box, wallets and account, keeps a moved box
// where the user left it across visits, and re-reads the balance when a token transfer is done;
// the reports list the SOL and token transfers made meanwhile, and the analytics view renders
// them. The heavy libraries arrive only with their pages. The tests run in order on one program;
// each leaves the window where the next one starts.
//
// Secret keys made here are handed to the back end, never printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr const char* PASSWORD = "Topology-Pa55!";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;
constexpr uint8_t DECIMALS = 6;
constexpr uint64_t MINTED = 1'000 * 1'000'000;  // 1,000 tokens
// The number of rows the grid shows (each row stands once per pinned part, under one index).
constexpr const char* SHOWN_ROWS = "return new Set([...document.querySelectorAll('.ag-row')].map((r) => r.getAttribute('row-index'))).size";

// The graph's node of a kind whose text contains `text`.
std::string graph_node(const std::string& kind, const std::string& text) {
    return "//div[contains(@class,'react-flow__node') and contains(@class,'node-" + kind + "')][contains(normalize-space(.),'" +
           text + "')]";
}

class TopologyReportsE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("topology");
        if (app == nullptr)
            return;
        prepare_database();

        // The provider fee of the SOL transfer goes to an account that already holds its rent.
        const std::string fee_receiver = test_chain::funded_keypair(s_chain_url, LAMPORTS_PER_SOL).pubkey().to_base58();
        start_window(app, {{"PELMOR_FEE_RECEIVER", fee_receiver}}, /*height=*/900);
        log_in(PASSWORD);
        wait_for_token_account();
    }

    static Json ok_of(const InvokeRun& run, size_t line) {
        if (line >= run.lines.size() || !run.lines[line].contains("ok")) {
            ADD_FAILURE() << "command " << line << " failed: " << (line < run.lines.size() ? run.lines[line].dump() : "no answer");
            return nullptr;
        }
        return Json::parse(run.lines[line]["ok"].dump());
    }

    // Alice holds SOL and 1,000 tokens of a mint in the mint list; Bob holds SOL. Both wallets are
    // imported with their keys into one box, all through the command driver.
    static void prepare_database() {
        solana::Keypair alice = test_chain::funded_keypair(s_chain_url, 5 * LAMPORTS_PER_SOL);
        solana::Keypair bob = test_chain::funded_keypair(s_chain_url, 1 * LAMPORTS_PER_SOL);
        s_alice = alice.pubkey().to_base58();
        s_bob = bob.pubkey().to_base58();
        auto mint = test_chain::create_mint(s_chain_url, alice, DECIMALS, solana::spl_token_program_id());
        s_mint = mint.mint.to_base58();
        s_alice_account = test_chain::mint_to_owner(s_chain_url, alice, mint, alice.pubkey(), MINTED).to_base58();

        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}});
        InvokeRun created = run_commands(s_data_dir, s_chain_url,
                                         {command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}}),
                                          unseal, command("wallet_box_create", {{"title", "Treasury"}, {"description", ""}})});
        ASSERT_EQ(created.exit_code, 0);
        const std::string box_id = ok_of(created, 2).value("id", "");
        ASSERT_FALSE(box_id.empty());

        auto import = [&](const std::string& title, const solana::Keypair& key) {
            return command("wallet_import_with_secret",
                           {{"boxId", box_id}, {"title", title}, {"description", ""}, {"base58Secret", secret_base58(key)}});
        };
        InvokeRun filled = run_commands(s_data_dir, s_chain_url,
                                        {unseal, import("Alice", alice), import("Bob", bob),
                                         command("mint_create", {{"symbol", "PLM"}, {"address", s_mint}, {"decimals", DECIMALS}})});
        ASSERT_EQ(filled.exit_code, 0);
        s_alice_wallet = ok_of(filled, 1).value("id", "");
        ASSERT_FALSE(s_alice_wallet.empty());
        (void)ok_of(filled, 2);
        (void)ok_of(filled, 3);
    }

    // The login runs the full sync, which records Alice's token account; the graph is opened
    // only once the back end lists it.
    static void wait_for_token_account() {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (invoke("get_accounts", {{"walletId", s_alice_wallet}, {"filter", "all"}}).empty()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the full sync never recorded the token account");
            std::this_thread::sleep_for(200ms);
        }
    }

    // One command through the page's own bridge, as a page of the window sends it.
    static Json invoke(const std::string& cmd, const Json& args) {
        Json answer = page::invoke(driver(), cmd, args);
        if (!answer.contains("ok"))
            throw std::runtime_error(cmd + " failed: " + answer.value("err", Json()).dump());
        return answer["ok"];
    }

    // What the page has taken in of the heavy pages: the style sheets their chunks bring (the
    // web view keeps no resource timings for the app's scheme), the analytics viewer's element
    // and the grid's injected styles.
    static Json loaded_page_parts() {
        return driver().execute(R"JS(
const parts = [...document.querySelectorAll('link[href]')].map((l) => new URL(l.href).pathname)
  .filter((p) => /(Topology|Transactions)/.test(p));
if (customElements.get('perspective-viewer')) parts.push('perspective-viewer');
if (document.querySelector('style[data-ag-scope], style[id^=ag-]')) parts.push('grid styles');
return parts;
)JS");
    }

    static bool has_part(const std::string& name) {
        Json parts = loaded_page_parts();
        return std::any_of(parts.begin(), parts.end(), [&](const Json& p) { return p.get<std::string>().find(name) != std::string::npos; });
    }

    // The node's top-left corner in graph coordinates, from its transform.
    static std::pair<double, double> node_position(const std::string& xpath) {
        Json at = driver().execute(R"JS(
const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
const m = /translate\(\s*(-?[\d.]+)px,\s*(-?[\d.]+)px\)/.exec(e.style.transform);
return m ? [Number(m[1]), Number(m[2])] : null;
)JS", Json::array({xpath}));
        if (!at.is_array())
            throw std::runtime_error("no position for " + xpath);
        return {at[0].get<double>(), at[1].get<double>()};
    }

    // The rows the analytics grid draws: each row's header texts (the group's path, blanks left
    // out) and its cells' texts, in the view's column order.
    static Json datagrid_rows() { return page::datagrid_rows(driver()); }

    // Waits until the analytics grid shows its total row.
    static void wait_for_datagrid_total() {
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Json& row : datagrid_rows())
                if (row["head"] == Json::array({"TOTAL"}))
                    return;
            std::this_thread::sleep_for(200ms);
        }
        throw std::runtime_error("the analytics grid showed no total row");
    }

    // The lightness (0 to 1) of the analytics grid's text: light on a dark theme, dark on a light one.
    static constexpr const char* VIEWER_TEXT_LIGHTNESS = R"JS(() => {
  const [r, g, b] = getComputedStyle(document.querySelector('perspective-viewer')).color.match(/[\d.]+/g).map(Number);
  return (Math.max(r, g, b) + Math.min(r, g, b)) / 510;
})JS";

    // Opens the topology and waits until the graph stands (the nodes are measured and shown).
    static void open_topology() {
        driver().press_ctrl("g");
        wait_for_path("^/topology$");
        driver().wait_until("return document.querySelectorAll('.react-flow__node').length > 0 && "
                            "!document.querySelector('.react-flow__node[style*=\"visibility: hidden\"]');",
                            20s);
    }

    // Where the stored arrangement places the box.
    static std::pair<double, double> stored_box_place() {
        Json snapshot = invoke("load_topology_config", Json::object());
        for (const Json& place : snapshot.value("places", Json::array()))
            if (place[0].get<std::string>().starts_with("box:"))
                return {place[1].get<double>(), place[2].get<double>()};
        return {0.0, 0.0};
    }

    static void leave_topology() {
        driver().press_ctrl("b");
        wait_for_path("^/boxes$");
        driver().find("//h2[normalize-space(.)='Boxes']");
    }

    static inline std::string s_alice, s_bob, s_mint, s_alice_account, s_alice_wallet;
    static inline std::pair<double, double> s_moved_box;
};

TEST_F(TopologyReportsE2E, TheStartUpLoadsNoneOfTheGraphGridOrAnalyticsChunks) {
    EXPECT_EQ(loaded_page_parts(), Json::array());
}

TEST_F(TopologyReportsE2E, TheGraphShowsTheBoxItsWalletsAndTheTokenAccount) {
    open_topology();
    driver().find(graph_node("box", "Treasury"));
    driver().find(graph_node("wallet", "Alice"));
    driver().find(graph_node("wallet", "Bob"));
    // The account is named by the mint list's symbol and shows its balance compactly.
    driver().find(graph_node("token", "PLM 1k"), 15s);
    EXPECT_EQ(driver().execute("return document.querySelectorAll('.react-flow__edge').length;"), 3);

    // The first arrangement ranks the box above its wallets above the account.
    auto box = node_position(graph_node("box", "Treasury"));
    auto alice = node_position(graph_node("wallet", "Alice"));
    auto account = node_position(graph_node("token", "PLM"));
    EXPECT_LT(box.second, alice.second);
    EXPECT_LT(alice.second, account.second);

    // The account's link leads to its wallet's accounts page.
    Json href = driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.getAttribute('href');",
                                 Json::array({graph_node("token", "PLM") + "//a[@aria-label='Open accounts list']"}));
    EXPECT_NE(href.get<std::string>().find("/wallets/" + s_alice_wallet + "/accounts?accountAddress=" + s_alice_account), std::string::npos)
        << href;
    EXPECT_TRUE(has_part("/assets/TopologyPage-")) << loaded_page_parts();
    EXPECT_FALSE(has_part("perspective-viewer")) << loaded_page_parts();
    page::save_screenshot(driver(), "topology-01-graph");
}

TEST_F(TopologyReportsE2E, AMovedBoxStaysWhereItWasLeftAcrossVisits) {
    const std::string box = graph_node("box", "Treasury");
    auto before = node_position(box);
    driver().drag(box + "//p", 160, 60);
    driver().wait_until("const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                        "return e && !e.classList.contains('dragging');",
                        5s, Json::array({box}));
    s_moved_box = node_position(box);
    ASSERT_NE(s_moved_box, before) << "the drag did not move the box";

    // The arrangement is stored: the back end answers the moved position, and nothing of the
    // records beside the places.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (stored_box_place() != s_moved_box && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stored_box_place(), s_moved_box);
    Json stored = invoke("load_topology_config", Json::object());
    EXPECT_EQ(stored.size(), stored.contains("viewport") ? 2u : 1u) << stored;
    EXPECT_EQ(stored["places"].size(), 4u) << stored;
    page::save_screenshot(driver(), "topology-02-moved");

    leave_topology();
    open_topology();
    EXPECT_EQ(node_position(box), s_moved_box);

    // An arrangement stored by an earlier version (whole nodes with their records, the edges,
    // the mints) still opens where it was left, and is stored again as places.
    leave_topology();
    s_moved_box = {s_moved_box.first + 40, s_moved_box.second + 20};
    const Json box_record = invoke("wallet_box_list", Json::object())[0];
    invoke("save_topology_config",
           {{"topology",
             {{"nodes", Json::array({{{"id", "box:" + box_record["id"].get<std::string>()},
                                      {"type", "box"},
                                      {"position", {{"x", s_moved_box.first}, {"y", s_moved_box.second}}},
                                      {"className", "node-box"},
                                      {"data", {{"kind", "box"}, {"box", box_record}, {"label", "Treasury"}}},
                                      {"measured", {{"width", 150}, {"height", 34}}}}})},
              {"edges", Json::array()},
              {"mints", Json::array()},
              {"edgeType", "default"}}}});
    open_topology();
    EXPECT_EQ(node_position(box), s_moved_box);
    deadline = std::chrono::steady_clock::now() + 10s;
    while (!invoke("load_topology_config", Json::object()).contains("places") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stored_box_place(), s_moved_box);
}

TEST_F(TopologyReportsE2E, ATokenTransferThatIsDoneUpdatesTheBalanceInTheGraph) {
    Json transfer = invoke("account_transfer_tokens",
                           {{"input",
                             {{"sender_wallet_id", s_alice_wallet},
                              {"from_token_account", s_alice_account},
                              {"mint", s_mint},
                              {"symbol", "PLM"},
                              {"program", "classic"},
                              {"recipient_pubkey", s_bob},
                              {"amount_ui", 250.0},
                              {"decimals", DECIMALS}}}});
    EXPECT_TRUE(transfer.contains("signature")) << transfer;
    // No reload: the "done" stage alone re-reads the balances of the nodes shown.
    driver().find(graph_node("token", "PLM 750"), 15s);
    EXPECT_EQ(node_position(graph_node("box", "Treasury")), s_moved_box);

    // Bob's new account arrives with the next load, below Bob, while the box stays put.
    driver().press_ctrl("r", /*shift=*/true);
    driver().find(graph_node("token", "PLM 250"), 15s);
    auto bob = node_position(graph_node("wallet", "Bob"));
    auto bobs_account = node_position(graph_node("token", "PLM 250"));
    EXPECT_EQ(bobs_account, std::pair(bob.first, bob.second + 80));
    EXPECT_EQ(node_position(graph_node("box", "Treasury")), s_moved_box);
    page::save_screenshot(driver(), "topology-03-after-transfer");
}

TEST_F(TopologyReportsE2E, TheTableListsTheTransfersAndSearchesThem) {
    Json sent = invoke("transfer_sol_to_sol", {{"senderWalletId", s_alice_wallet}, {"recipientPubkey", s_bob}, {"amountSol", 0.5}});
    EXPECT_TRUE(sent.contains("signature")) << sent;

    driver().press_ctrl("x");
    wait_for_path("^/reports/transactions/ag$");
    page::wait_for_text(driver(), "2 records", 15s);
    driver().wait_until(std::string(SHOWN_ROWS) + " === 2;", 10s);
    std::string text = page::body_text(driver());
    // The token row reads by its decimals and symbol, the SOL row in SOL.
    EXPECT_NE(text.find("250.000000 PLM"), std::string::npos) << text;
    EXPECT_NE(text.find("0.500000 SOL"), std::string::npos) << text;
    EXPECT_NE(text.find("0.000150 SOL"), std::string::npos) << text;
    page::save_screenshot(driver(), "reports-01-table");

    page::paste(driver(), "//input[@placeholder='Search tx, address, symbol…']", "  plm ");
    driver().wait_until(std::string(SHOWN_ROWS) + " === 1;", 10s);
    EXPECT_NE(page::body_text(driver()).find("2 records"), std::string::npos);
    page::save_screenshot(driver(), "reports-02-search");
}

TEST_F(TopologyReportsE2E, TheAnalyticsViewRendersTheTransfersFromEmbeddedFiles) {
    driver().click("#main-nav-menu-button");
    driver().click(page::menu_item("Transactions"));
    driver().click(page::menu_item("Analytics (Perspective)"));
    wait_for_path("^/reports/transactions/perspective$");
    page::wait_for_text(driver(), "2 records", 20s);
    // The datagrid draws its table inside the viewer's shadow trees.
    Json shown = driver().wait_until(R"JS(
const texts = [];
const walk = (root) => root.querySelectorAll('*').forEach((e) => {
  if (e.tagName === 'TABLE' || e.tagName === 'REGULAR-TABLE') texts.push(e.innerText);
  if (e.shadowRoot) walk(e.shadowRoot);
});
const viewer = document.querySelector('perspective-viewer');
if (!viewer) return null;
walk(viewer.shadowRoot || viewer);
walk(viewer);
const text = texts.join('\n');
return /PLM/.test(text) && /SOL/.test(text) ? text : null;
)JS", 60s);
    EXPECT_NE(shown.get<std::string>().find("PLM"), std::string::npos);
    EXPECT_EQ(driver().execute("return document.querySelector('[role=alert]');"), nullptr);

    // Amounts read in the table's units, and no sum adds SOL to tokens: the total row leaves the
    // amount out (it added 0.5 SOL in lamports to 250 PLM in raw units), the fees are all SOL.
    const Json rows = datagrid_rows();
    auto row = [&](const std::string& head) {
        for (const Json& r : rows)
            if (r["head"] == Json::array({head}))
                return r["cells"];
        ADD_FAILURE() << "no row " << head << " in " << rows;
        return Json::array({"", "", ""});
    };
    EXPECT_EQ(row("TOTAL")[0], "") << rows;
    EXPECT_EQ(row("TOTAL")[2], "0.000150") << rows;
    EXPECT_EQ(row("SOL")[0], "0.500000") << rows;
    EXPECT_EQ(row("PLM")[0], "250.000000") << rows;
    EXPECT_EQ(row("PLM")[2], "0.000000") << rows;
    // Decimals are not added either: a group shows its rows' decimals where they agree.
    EXPECT_EQ(row("TOTAL")[4], "") << rows;
    EXPECT_EQ(row("PLM")[4], "6") << rows;
    // The warm-up draws nothing: the only viewer in the document is the page's own.
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('perspective-viewer')].map((v) => v.closest('main') !== null);"),
              Json::array({true}));
    // Marked, for a later visit to find the same element (the library never lets one go).
    driver().execute("document.querySelector('perspective-viewer').__shownBefore = true; return null;");
    page::save_screenshot(driver(), "reports-03-analytics");

    // The grid takes the dark scheme with the page, and the light one back.
    driver().click(page::labelled("Toggle color scheme"));
    driver().wait_until("return document.documentElement.getAttribute('data-mantine-color-scheme') === 'dark';", 5s);
    driver().wait_until(std::string("return (") + VIEWER_TEXT_LIGHTNESS + ")() > 0.7;", 10s);
    page::save_screenshot(driver(), "reports-04-analytics-dark");
    driver().click(page::labelled("Toggle color scheme"));
    driver().wait_until(std::string("return (") + VIEWER_TEXT_LIGHTNESS + ")() < 0.3;", 10s);

    // Both WebAssembly modules are files of the embedded front end, stored gzip-compressed (the
    // engine's worker unpacks them) and served under the app's content-security policy.
    Json wasm = Json::array();
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(std::getenv("PELMOR_FRONTEND_DIST")) / "assets"))
        if (file.path().filename().string().ends_with(".wasm.gz"))
            wasm.push_back("/assets/" + file.path().filename().string());
    ASSERT_EQ(wasm.size(), 2u) << wasm;
    Json served = driver().execute_async(R"JS(
const [paths, done] = arguments;
Promise.all(paths.map((path) => fetch(path).then(async (r) => ({
  path, status: r.status, head: [...new Uint8Array(await r.arrayBuffer()).slice(0, 2)],
  csp: r.headers.get('content-security-policy') })))).then(done);
)JS", Json::array({wasm}));
    for (const Json& file : served) {
        EXPECT_EQ(file["status"], 200) << file;
        EXPECT_EQ(file["head"], Json::array({0x1f, 0x8b})) << file;
        EXPECT_NE(file["csp"].get<std::string>().find("default-src 'self'"), std::string::npos) << file;
    }
}

TEST_F(TopologyReportsE2E, AViewSortedInTheViewerIsThePagesAgainOnTheNextVisitThatKeepsItsTable) {
    auto open_analytics = [] {
        driver().click("#main-nav-menu-button");
        driver().click(page::menu_item("Transactions"));
        driver().click(page::menu_item("Analytics (Perspective)"));
        wait_for_path("^/reports/transactions/perspective$");
        // Loading ends with the viewer in sight, its table drawn.
        page::wait_for_text(driver(), "2 records", 20s);
        driver().wait_until("return document.querySelector('perspective-viewer')?.style.display === '';", 10s);
        wait_for_datagrid_total();
    };
    // The grid's groups by symbol, in the order it draws them, once they are in `order` (or after 10 s).
    auto symbols_once = [](const Json& order) {
        Json drawn;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;; std::this_thread::sleep_for(100ms)) {
            drawn = Json::array();
            for (const Json& row : datagrid_rows())
                if (row["head"] == Json::array({"PLM"}) || row["head"] == Json::array({"SOL"}))
                    drawn.push_back(row["head"][0]);
            if (drawn == order || std::chrono::steady_clock::now() > deadline)
                return drawn;
        }
    };
    // The user sorts by amount in the viewer itself: a click on the column's header turns the
    // page's descending order ascending, in a new view of the same table.
    auto sort_by_amount = [] {
        Json header = driver().wait_until(page::datagrid_sort_header_script("amount"), 10s);
        driver().click_at(header[0].get<int>(), header[1].get<int>());
    };
    // How often a table was loaded into a viewer, and a configuration given to one.
    auto times = [](const std::string& mark) {
        return driver().execute("return performance.getEntriesByName(arguments[0]).length;", Json::array({mark})).get<int>();
    };
    auto tables_loaded = [&] { return times("pelmor:analytics-loaded"); };
    const Json largest_first = Json::array({"PLM", "SOL"}), smallest_first = Json::array({"SOL", "PLM"});
    open_analytics();
    EXPECT_EQ(symbols_once(largest_first), largest_first);
    const int loaded = tables_loaded();
    sort_by_amount();
    ASSERT_EQ(symbols_once(smallest_first), smallest_first);

    // Left and visited again with no new transfer: the viewer keeps the table it shows and makes
    // the page's view of it again, its own sort gone.
    leave_topology();
    open_analytics();
    EXPECT_EQ(symbols_once(largest_first), largest_first);
    EXPECT_EQ(tables_loaded(), loaded);
    EXPECT_EQ(driver().execute("return document.querySelector('[role=alert]');"), nullptr);
    const Json rows = datagrid_rows();
    EXPECT_EQ(rows[0]["head"], Json::array({"TOTAL"})) << rows;
    EXPECT_EQ(rows[0]["cells"][2], "0.000150") << rows;

    // Sorted again and left at once, while the viewer may still be making its new view: the next
    // visit is the page's view again too.
    sort_by_amount();
    leave_topology();
    open_analytics();
    EXPECT_EQ(symbols_once(largest_first), largest_first);
    EXPECT_EQ(tables_loaded(), loaded);
    EXPECT_EQ(driver().execute("return document.querySelector('[role=alert]');"), nullptr);

    // Left and visited again with the view as the page made it: nothing is given to the viewer.
    const int restored = times("pelmor:analytics-restored");
    leave_topology();
    open_analytics();
    EXPECT_EQ(symbols_once(largest_first), largest_first);
    EXPECT_EQ(tables_loaded(), loaded);
    EXPECT_EQ(times("pelmor:analytics-restored"), restored);
    page::save_screenshot(driver(), "reports-07-analytics-kept");
}

TEST_F(TopologyReportsE2E, TheGraphAndTheReportsOpenInALaptopWindowWithTitleAndControlsInView) {
    driver().set_window_size(WINDOW_WIDTH, 720);
    // The graph opens fitted into the view, its map and controls inside the window.
    open_topology();
    driver().wait_until("return document.querySelectorAll('.react-flow__node').length === 5;", 10s);
    std::vector<std::string> seen = {"//main//div[contains(@class,'react-flow__controls')]",
                                     "//main//div[contains(@class,'react-flow__minimap')]"};
    for (int i = 1; i <= 5; ++i)
        seen.push_back("(//div[contains(concat(' ', @class, ' '),' react-flow__node ')])[" + std::to_string(i) + "]");
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), seen), Json::array());
    page::save_screenshot(driver(), "topology-04-at-720");

    driver().press_ctrl("x");
    wait_for_path("^/reports/transactions/ag$");
    driver().wait_until(std::string(SHOWN_ROWS) + " === 2;", 15s);
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {"//main//h3[normalize-space(.)='Transactions']",
                                                "//main//input[@placeholder='Search tx, address, symbol…']",
                                                "//main//*[contains(@class,'ag-paging-panel')]"}),
              Json::array());
    page::save_screenshot(driver(), "reports-05-table-at-720");

    driver().click("#main-nav-menu-button");
    driver().click(page::menu_item("Transactions"));
    driver().click(page::menu_item("Analytics (Perspective)"));
    wait_for_path("^/reports/transactions/perspective$");
    wait_for_datagrid_total();
    // A later visit shows its table in the element an earlier one gave back, not in a new one.
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('perspective-viewer')].map((v) => v.__shownBefore === true);"),
              Json::array({true}));
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {"//main//h3[normalize-space(.)='Transactions (Perspective)']",
                                                "//main//perspective-viewer"}),
              Json::array());
    page::save_screenshot(driver(), "reports-06-analytics-at-720");
    driver().set_window_size(WINDOW_WIDTH, 900);
}

}  // namespace
}  // namespace pelmor::testing
