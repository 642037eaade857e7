#pragma once
// The frame of a window suite whose tests run in order on one program against the local test
// chain: the suite's own data folder and devnet, the program started over them with its three
// clusters on the chain, the log-in, a skip when the program is not given, a picture of the window
// when a test fails, and the waits on paths, drawers and cards that every page suite needs. A
// suite derives from it; its suite set-up calls `prepare_suite`, makes its records (through the
// command driver), then calls `start_window`. The frame's suite tear-down ends the program and
// removes the data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "invoke_driver.h"
#include "page_helpers.h"
#include "test_chain.h"
#include "webdriver.h"

namespace pelmor::testing {

// The time-outs and XPaths every window suite is written with, by their short names.
using namespace std::chrono_literals;
using page::button;
using page::card;
using page::card_button;
using page::DIALOG;
using page::field;
using page::in_dialog;

// A request line of the command driver.
inline Json command(const std::string& name, Json args = Json::object()) {
    return Json{{"cmd", name}, {"args", std::move(args)}};
}

// One run of the command driver over the data folder `data_dir` with its devnet on `chain_url`
// (`environment` adds to its command line), answering each of `commands` in turn.
inline InvokeRun run_commands(const std::filesystem::path& data_dir, const std::string& chain_url,
                              const std::vector<Json>& commands, const std::string& environment = "") {
    std::vector<std::string> lines;
    for (const Json& c : commands)
        lines.push_back(c.dump());
    std::string prefix = "PELMOR_DATA_DIR='" + data_dir.string() + "' PELMOR_RPC_DEVNET='" + chain_url + "'";
    if (!environment.empty())
        prefix += " " + environment;
    return run_pelmor_invoke(lines, prefix);
}

class WindowSuite : public ::testing::Test {
protected:
    // The key field in any language: the login form's one password input.
    static constexpr const char* KEY_FIELD = "//form//input[@type='password']";
    // The login page's background animation is drawn in software under the virtual X server: a
    // laptop-sized window keeps the page responsive.
    static constexpr int WINDOW_WIDTH = 1280;
    static constexpr int WINDOW_HEIGHT = 800;

    // Variables set for the program after the frame's own, before it starts.
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // The program to start, after giving the suite `name` a fresh data folder and a devnet of its
    // own on the chain; null when the environment names no program (PELMOR_APP) or, for a suite
    // that makes its records with the command driver, no driver (PELMOR_INVOKE): the suite's tests
    // are then skipped.
    static const char* prepare_suite(const std::string& name, bool needs_invoke = true) {
        s_skip_reason = needs_invoke ? "PELMOR_APP or PELMOR_INVOKE not set" : "PELMOR_APP not set";
        const char* app = std::getenv("PELMOR_APP");
        if (app == nullptr || (needs_invoke && std::getenv("PELMOR_INVOKE") == nullptr))
            return nullptr;
        s_data_dir = page::new_data_dir(name);
        s_chain_url = test_chain::new_url("devnet");
        return app;
    }

    static void start_window(const char* app, const Environment& environment = {}, int height = WINDOW_HEIGHT) {
        page::set_program_environment(s_data_dir);
        ::setenv("PELMOR_RPC_DEVNET", s_chain_url.c_str(), 1);
        ::setenv("PELMOR_RPC_TESTNET", test_chain::new_url("testnet").c_str(), 1);
        ::setenv("PELMOR_RPC_MAINNET", test_chain::new_url("mainnet").c_str(), 1);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::cout << "screenshots: " << page::screenshot_dir().string() << std::endl;
        s_driver = std::make_unique<WebDriver>();
        open_window(app, height);
    }

    // A database at `password` with one box titled `box` holding the two wallets of
    // `sender_secret` and `receiver_secret` ("Sender" and "Receiver"), then `more` commands, made
    // by the back end itself through the command driver (`environment` as run_commands takes it).
    // Answers are checked, never printed: they may echo keys.
    static void make_box_with_two_wallets(const std::string& password, const std::string& box,
                                          const std::string& sender_secret, const std::string& receiver_secret,
                                          const std::vector<Json>& more, const std::string& environment = "") {
        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        // Creating the database leaves it sealed: each run unseals it first.
        const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", password}});
        InvokeRun first = run_commands(
            s_data_dir, s_chain_url,
            {command("db_init_with_encryption_key_cmd", {{"encryptionKey", password}, {"cluster", "devnet"}}), unseal,
             command("wallet_box_create", {{"title", box}, {"description", ""}}), command("wallet_box_list")},
            environment);
        ASSERT_EQ(first.exit_code, 0);
        ASSERT_EQ(first.lines.size(), 4u);
        ASSERT_TRUE(first.lines[3].contains("ok") && first.lines[3]["ok"].size() == 1u) << "no box was made";
        const std::string box_id = first.lines[3]["ok"][0]["id"];
        std::vector<Json> second = {
            unseal,
            command("wallet_import_with_secret",
                    {{"boxId", box_id}, {"title", "Sender"}, {"description", ""}, {"base58Secret", sender_secret}}),
            command("wallet_import_with_secret",
                    {{"boxId", box_id}, {"title", "Receiver"}, {"description", ""}, {"base58Secret", receiver_secret}}),
        };
        second.insert(second.end(), more.begin(), more.end());
        const InvokeRun made = run_commands(s_data_dir, s_chain_url, second, environment);
        ASSERT_EQ(made.exit_code, 0);
        size_t answers = 0;
        for (const auto& line : made.lines) {
            ASSERT_FALSE(line.contains("err")) << "a set-up command failed";
            answers += line.contains("ok") ? 1 : 0;
        }
        ASSERT_EQ(answers, second.size());
    }

    // The chain's SOL balance of `account`.
    static uint64_t sol_balance(const std::string& account) {
        auto balance = test_chain::client(s_chain_url).get_balance(solana::Pubkey::parse(account).value());
        EXPECT_TRUE(balance.ok());
        return balance.ok() ? balance.value() : 0;
    }

    // The chain's parsed reading of a token account, null while it does not exist.
    static Json token_account(const std::string& account) {
        auto answer =
            test_chain::client(s_chain_url).request("getAccountInfo", Json::array({account, {{"encoding", "jsonParsed"}}}));
        if (!answer.ok() || answer.value()["value"].is_null())
            return nullptr;
        return answer.value()["value"]["data"]["parsed"]["info"];
    }

    // The raw token amount of an account on chain, "none" while it does not exist.
    static std::string token_balance(const std::string& account) {
        const Json info = token_account(account);
        return info.is_null() ? "none" : info["tokenAmount"]["amount"].get<std::string>();
    }

    // How many transactions the chain was handed since its request log was last cleared.
    static size_t transactions_sent() {
        size_t sent = 0;
        for (const Json& call : test_chain::request_log(s_chain_url))
            sent += call["method"] == "sendTransaction";
        return sent;
    }

    // Starts the program through the suite's driver (again, after a stop) and waits for its page.
    static void open_window(const char* app, int height = WINDOW_HEIGHT) {
        driver().start(app);
        page::wait_for_page(driver());
        driver().set_window_size(WINDOW_WIDTH, height);
    }

    static void TearDownTestSuite() { page::end_program(s_driver, s_data_dir); }

    void SetUp() override {
        if (s_driver == nullptr)
            GTEST_SKIP() << s_skip_reason;
    }

    // The window as a failed test left it, with `s_failure_blur` blurred, for the reader of the log.
    void TearDown() override {
        if (s_driver == nullptr || !HasFailure())
            return;
        // A parameterised test's name ends in "/<parameter>", which is no part of a file name.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        try {
            page::save_screenshot(driver(), "failed-" + name, s_failure_blur);
        } catch (const std::runtime_error& error) {
            std::cerr << "no picture of the failure: " << error.what() << std::endl;
        }
    }

    static WebDriver& driver() { return *s_driver; }

    // Logs in to the database the store file names (the login page is shown) and leaves the
    // notices the login raises on the page.
    static void log_in_keeping_notices(const std::string& password, std::chrono::milliseconds timeout = 20s) {
        page::wait_for_text(driver(), "Login");
        page::paste(driver(), KEY_FIELD, password);
        driver().click(button("Login"));
        driver().find(button("Logout"), timeout);
    }

    static void log_in(const std::string& password) {
        log_in_keeping_notices(password);
        page::close_notices(driver());
    }

    static void wait_for_path(const std::string& pattern, std::chrono::milliseconds timeout = 10s) {
        driver().wait_until("return new RegExp(arguments[0]).test(location.pathname);", timeout, Json::array({pattern}));
    }

    static void wait_for_dialog(const std::string& title) {
        driver().find(in_dialog("//h2[normalize-space(.)='" + title + "']"));
        page::wait_until_still(driver(), DIALOG);
    }

    static void wait_for_no_dialog(std::chrono::milliseconds timeout = 20s) {
        driver().wait_until("return document.querySelector('[role=dialog]') === null;", timeout);
    }

    // Closes the open drawer or modal with its close button and waits until it is gone.
    static void close_dialog() {
        driver().click(in_dialog("//button[@aria-label='Close']"));
        try {
            wait_for_no_dialog();
        } catch (const std::runtime_error&) {
            // Names only: the dialog may show a secret.
            std::cerr << "still open: " << driver().execute(R"JS(
return [...document.querySelectorAll('[role=dialog]')].map((e) => {
  const root = e.closest('[class*=Drawer-root]') || e;
  return e.className + ' opacity=' + getComputedStyle(e).opacity + ' transform=' + getComputedStyle(e).transform +
         ' root=' + root.className;
});
)JS").dump() << std::endl;
            throw;
        }
    }

    // Selects the text of the field at `xpath` and types `text` over it with real key presses,
    // the field scrolled to the middle first (the driver scrolls it only to the window's edge,
    // under the status bar, which would take the click).
    static void type_over(const std::string& xpath, const std::string& text) {
        page::scroll_to_centre(driver(), xpath);
        driver().click(xpath);
        driver().press_ctrl("a");
        driver().type_at_pace(text, 30ms);
    }

    static bool is_disabled(const std::string& xpath) {
        driver().find(xpath);
        return driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled;",
                                Json::array({xpath})).get<bool>();
    }

    // textContent: badges show their text in capitals through style alone.
    static std::string text_of(const std::string& xpath) {
        driver().find(xpath);
        return driver().execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.textContent;",
                                Json::array({xpath})).get<std::string>();
    }

    // Waits until the element at `xpath` holds `text` (never a secret: a time-out names both).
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

    static void wait_for_card_text(const std::string& title, const std::string& text, std::chrono::milliseconds timeout = 15s) {
        wait_for_text_in(card(title), text, timeout);
    }

    // Waits for the failure notice titled `title` and checks that it gives the reason `words`
    // and points to the error log, without the program logs of a chain failure.
    static void expect_reason_in_notice(const std::string& title, const std::string& words) {
        const std::string notice = "//*[contains(@class,'mantine-Notification-root')][.//*[normalize-space(.)='" + title + "']]";
        driver().find(notice, 30s);
        const std::string said = text_of(notice);
        EXPECT_NE(said.find(words), std::string::npos) << said;
        EXPECT_NE(said.find("See the error log for details."), std::string::npos) << said;
        EXPECT_EQ(said.find("Program log"), std::string::npos) << said;
    }

    // The suite's node drops every connection (`away`) or answers again, and the header's refresh
    // reads the page again.
    static void refresh_with_node(bool away) {
        test_chain::fail_next(s_chain_url, away ? 1000 : 0, "close");
        page::close_notices(driver());
        driver().click(page::labelled("Refresh current view"));
    }

    // Picks the option at `option_xpath` of the choice field at `field_xpath`. Every choice of a
    // page keeps its options in the page, hidden while closed: the option is looked for in the
    // list this field controls. That list is named by its id, read once: a path that reaches it
    // through the field (`//*[@id=(FIELD/@aria-controls)]`) has the field's path evaluated again
    // for every element of the page, which held the window for seconds at each request.
    static void choose(const std::string& field_xpath, const std::string& option_xpath) {
        driver().click(field_xpath);
        const std::string list = driver().wait_until(R"JS(
const field = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
return field && field.getAttribute('aria-controls');
)JS", 10s, Json::array({field_xpath})).get<std::string>();
        const std::string listed = "//*[@id=" + Json(list).dump() + "]" + option_xpath;
        page::wait_until_still(driver(), listed);
        driver().click(listed);
    }

    static inline std::unique_ptr<WebDriver> s_driver;
    static inline std::filesystem::path s_data_dir;
    static inline std::string s_chain_url;
    // Elements blurred in a failure's picture (secrets the pages show).
    static inline std::string s_failure_blur;
    static inline std::string s_skip_reason = "PELMOR_APP or PELMOR_INVOKE not set";
};

}  // namespace pelmor::testing
