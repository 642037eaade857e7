// The login page's background on the machines where it must not run, in the real window: without
// a GPU render node the window turns WebGL off, and with one whose GL draws only in software (as
// under this virtual X server) the page's own check keeps the background off. In both the
// background never starts and three.js is never even loaded, and 40 characters typed one key
// event at a time all arrive in the key field. Nothing here is timed: the page writes its verdict
// on the background's element, and the test waits for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "page_helpers.h"
#include "webdriver.h"

namespace pelmor::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* KEY_FIELD = "form input[type=password]";

class LoginBackgroundE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const char* app = std::getenv("PELMOR_APP");
        if (app == nullptr)
            GTEST_SKIP() << "PELMOR_APP not set";
        m_app = app;
        m_dir = std::filesystem::temp_directory_path() /
                ("pelmor-e2e-background-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "dri");
        // The driver starts the program with this environment; no endpoint leaves the machine.
        page::set_program_environment(m_dir / "data");
        ::setenv("PELMOR_TEST_DRI_DIR", (m_dir / "dri").c_str(), 1);
    }

    void TearDown() override {
        m_driver.stop();
        ::unsetenv("PELMOR_TEST_DRI_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // A render node in the folder the window searches: the machine claims a GPU.
    void claim_a_gpu() { std::ofstream(m_dir / "dri" / "renderD128") << ""; }

    // Starts the program and answers the background's verdict once the page has written it.
    std::string start_and_read_verdict() {
        m_driver.start(m_app);
        m_driver.find(KEY_FIELD, 20s);
        return m_driver
            .wait_until("const host = document.querySelector('[data-background]'); return host && host.dataset.background;",
                        20s)
            .get<std::string>();
    }

    void expect_no_background_and_every_character() {
        const std::string text = "a-40-character-key-typed-one-at-a-time!!";
        ASSERT_EQ(text.size(), 40u);
        m_driver.type(KEY_FIELD, text);
        EXPECT_EQ(m_driver.execute("return document.querySelector(arguments[0]).value;", Json::array({KEY_FIELD})),
                  text);
        const Json page = m_driver.execute(R"JS(
return { three: window.__THREE__ === undefined ? null : window.__THREE__,
         canvases: document.querySelectorAll('[data-background] canvas').length };
)JS");
        EXPECT_EQ(page["three"], nullptr) << "three.js was loaded";
        EXPECT_EQ(page["canvases"], 0);
    }

    WebDriver m_driver;
    std::string m_app;
    std::filesystem::path m_dir;
};

TEST_F(LoginBackgroundE2E, WithoutAGpuWebGlIsOffAndTheBackgroundNeverStarts) {
    EXPECT_EQ(start_and_read_verdict(), "no-webgl");
    EXPECT_EQ(m_driver.execute("const c = document.createElement('canvas');"
                               "return !!(c.getContext('webgl2') || c.getContext('webgl'));"),
              false);
    expect_no_background_and_every_character();
}

TEST_F(LoginBackgroundE2E, WithAGpuThatDrawsInSoftwareThePageKeepsTheBackgroundOff) {
    claim_a_gpu();
    EXPECT_EQ(start_and_read_verdict(), "slow-gpu");
    // WebGL is there, so it is the page's own measurement that kept the background off.
    EXPECT_EQ(m_driver.execute("return !!document.createElement('canvas').getContext('webgl2');"), true);
    expect_no_background_and_every_character();
}

}  // namespace
}  // namespace pelmor::testing
