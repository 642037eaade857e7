#pragma once
// The frame of a window suite whose tests run in order on one program against the local test
// chain: the program started over a data folder with its three clusters on the chain, the log-in,
// a skip when the program is not given, a picture of the window when a test fails, and the waits
// on drawers and cards that every page suite needs. A suite derives from it and calls
// `start_window` and `stop_window` from its own suite set-up and tear-down.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "page_helpers.h"
#include "test_chain.h"
#include "webdriver.h"

namespace pelmor::testing {

class WindowSuite : public ::testing::Test {
protected:
    static constexpr const char* KEY_FIELD = "//form//input[@type='password']";

    static void start_window(const char* app, const std::filesystem::path& data_dir, const std::string& devnet_url) {
        page::set_program_environment(data_dir);
        ::setenv("PELMOR_RPC_DEVNET", devnet_url.c_str(), 1);
        ::setenv("PELMOR_RPC_TESTNET", test_chain::new_url("testnet").c_str(), 1);
        ::setenv("PELMOR_RPC_MAINNET", test_chain::new_url("mainnet").c_str(), 1);
        std::cout << "screenshots: " << page::screenshot_dir().string() << std::endl;
        s_driver = std::make_unique<WebDriver>();
        s_driver->start(app);
        page::wait_for_page(driver());
        driver().set_window_size(1280, 800);
    }

    static void stop_window(const std::filesystem::path& data_dir) { page::end_program(s_driver, data_dir); }

    void SetUp() override {
        if (s_driver == nullptr)
            GTEST_SKIP() << "PELMOR_APP or PELMOR_INVOKE not set";
    }

    // The window as a failed test left it, with `s_failure_blur` blurred, for the reader of the log.
    void TearDown() override {
        if (s_driver == nullptr || !HasFailure())
            return;
        try {
            page::save_screenshot(driver(), std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                  s_failure_blur);
        } catch (const std::runtime_error& error) {
            std::cerr << "no picture of the failure: " << error.what() << std::endl;
        }
    }

    static WebDriver& driver() { return *s_driver; }

    // Logs in to the database the store file names (the login page is shown).
    static void log_in(const std::string& password) {
        page::wait_for_text(driver(), "Login");
        page::paste(driver(), KEY_FIELD, password);
        driver().click(page::button("Login"));
        driver().find(page::button("Logout"), std::chrono::seconds(20));
        page::close_notices(driver());
    }

    static void wait_for_dialog(const std::string& title) {
        driver().find(std::string(page::DIALOG) + "//h2[normalize-space(.)='" + title + "']");
        page::wait_until_still(driver(), page::DIALOG);
    }

    static void wait_for_card_text(const std::string& title, const std::string& text,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        driver().find(page::card(title), timeout);
        driver().wait_until("const c = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                            "return c !== null && c.textContent.includes(arguments[1]);",
                            timeout, Json::array({page::card(title), text}));
    }

    static inline std::unique_ptr<WebDriver> s_driver;
    // Elements blurred in a failure's picture (secrets the pages show).
    static inline std::string s_failure_blur;
};

}  // namespace pelmor::testing
