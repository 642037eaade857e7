// The program's start-up paths that need no display: how a failure ends the process, and what the
// built context holds.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/application_context.h"
#include "platform/shell/page_timeline.h"

namespace pelmor {
namespace {

struct Outcome {
    // Stays -1 when the program was not started or did not exit normally.
    int exit_code = -1;
    std::string standard_error;
    std::string standard_output;
};

// Runs the program through the shell with both display variables unset and a data directory of its
// own, and waits for its end. `environment` goes into the command unquoted, as NAME=VALUE words;
// an empty one adds nothing.
Outcome run_app(const std::string& environment) {
    const char* app = std::getenv("PELMOR_APP");
    Outcome outcome;
    if (app == nullptr)
        return outcome;
    // The process id keeps test processes running side by side apart. Runs within one process
    // reuse the name, which works because each removes the directory at its end.
    auto dir = std::filesystem::temp_directory_path() / ("pelmor-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto err = dir / "stderr";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY PELMOR_DATA_DIR='" + dir.string() + "' " + environment +
                          " '" + app + "' 2>'" + err.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256];
    // Reads until the program closes its output; closing the pipe earlier could break its writes.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        outcome.standard_output.append(buffer, n);
    int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 101 arrives as 101 *
    // 256 = 25856, from which WEXITSTATUS takes 101.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Opened only after pclose has waited for the command, so the file is complete.
    FILE* file = std::fopen(err.c_str(), "r");
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
        outcome.standard_error.append(buffer, n);
    std::fclose(file);
    std::filesystem::remove_all(dir);
    return outcome;
}

// Counts newlines, so text without a final one counts a line less; a result of 1 also shows that
// the message ends its line.
size_t line_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Startup, AContextThatCannotBeBuiltEndsWithOneLineAndExitCode101) {
    // Without the program run_app would return exit code -1, so the test is skipped instead of
    // failing.
    if (std::getenv("PELMOR_APP") == nullptr)
        GTEST_SKIP() << "PELMOR_APP not set";
    Outcome outcome = run_app("PELMOR_TEST_CONTEXT_FAILURE=1");
    EXPECT_EQ(outcome.exit_code, 101);
    EXPECT_EQ(line_count(outcome.standard_error), 1u) << outcome.standard_error;
    EXPECT_TRUE(outcome.standard_error.starts_with("the generated application context panicked during its creation"))
        << outcome.standard_error;
    EXPECT_TRUE(outcome.standard_output.empty());
}

TEST(Startup, AShellThatCannotRunEndsWithOneLineAndExitCode101) {
    if (std::getenv("PELMOR_APP") == nullptr)
        GTEST_SKIP() << "PELMOR_APP not set";
    // No variable is added here; the failure is expected from the display variables that run_app
    // removes.
    Outcome outcome = run_app("");
    EXPECT_EQ(outcome.exit_code, 101);
    EXPECT_EQ(line_count(outcome.standard_error), 1u) << outcome.standard_error;
    EXPECT_TRUE(outcome.standard_error.starts_with("error while running the application: ")) << outcome.standard_error;
    EXPECT_TRUE(outcome.standard_output.empty());
}

TEST(ApplicationContext, IdentityWindowAndUpdaterConfiguration) {
    shell::ApplicationContext context = app::build_application_context().value();
    EXPECT_EQ(context.config.product_name, "Pelmor");
    EXPECT_EQ(context.config.version, "2026.1.13");
    EXPECT_EQ(context.config.identifier, "com.pelmor");
    // The package holds the same version as the configuration's text, split into numbers.
    EXPECT_EQ(context.package.version.major, 2026u);
    EXPECT_EQ(context.package.version.minor, 1u);
    EXPECT_EQ(context.package.version.patch, 13u);
    EXPECT_TRUE(context.package.version.pre_release.empty());
    EXPECT_EQ(context.package.package_name, "pelmor");

    // Stops the test here on a wrong count, since the next line indexes the first window.
    ASSERT_EQ(context.config.windows.size(), 1u);
    const shell::WindowConfig& window = context.config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.width, 2048);
    EXPECT_EQ(window.height, 1080);
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.resizable);
    EXPECT_FALSE(window.incognito);

    // "updater" is the only plugin configured, "endpoints" before "pubkey".
    ASSERT_EQ(context.config.plugins.size(), 1u);
    const auto& updater = context.config.plugins.at("updater");
    EXPECT_EQ(updater.begin().key(), "endpoints");
    // The placeholders in double braces must still be in the configured address, not filled in.
    EXPECT_TRUE(updater.at("endpoints").at(0).get<std::string>().ends_with("/downloads/{{target}}/{{arch}}/latest.json"));

    EXPECT_FALSE(context.app_icon.has_value());
    // Four bytes per pixel, so 4096 bytes mean 1024 pixels, as in a 32 by 32 icon. The product
    // alone does not fix the shape.
    EXPECT_EQ(context.default_window_icon.width * context.default_window_icon.height * 4, 4096);
    // An exact count: adding or removing an allowed permission means changing this number too.
    EXPECT_EQ(context.permissions.allowed.size(), 126u);
    ASSERT_NE(context.assets, nullptr);
    // Assets are looked up with a leading slash, while the window's url above has none.
    EXPECT_NE(context.assets->find("/index.html"), nullptr);
}

TEST(ApplicationContext, SemanticVersions) {
    auto version = shell::parse_semantic_version("1.2.3-beta.1+build.5").value();
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 2u);
    EXPECT_EQ(version.patch, 3u);
    // The "-" and "+" that introduce the two labels are not part of them.
    EXPECT_EQ(version.pre_release, "beta.1");
    EXPECT_EQ(version.build, "build.5");
    // Numbers of up to 19 digits, so every one fits 64 bits.
    EXPECT_EQ(shell::parse_semantic_version("9999999999999999999.0.0").value().major, 9999999999999999999u);
    // Covers missing and empty parts, a letter, a leading zero, empty labels, a trailing space and
    // a prefix. The last number is the largest that 64 bits hold, but it has 20 digits and so
    // falls to the digit limit.
    for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3 ", "v1.2.3", "1..3",
                            "18446744073709551615.0.0"}) {
        SCOPED_TRACE(bad);
        auto parsed = shell::parse_semantic_version(bad);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, std::string("invalid semantic version: ") + bad);
    }
}

// The bench reads these lines; a report the page got wrong must not shift or invent a step.
TEST(PageTimeline, StepsAreMovedToTheProcessClockAndMalformedItemsSkipped) {
    using Points = std::vector<std::pair<std::string, double>>;
    // Expected times are the report's minus the process start of 1000, so 1400.25 becomes 400.25.
    // The fractions are exact in binary, which lets doubles be compared for equality.
    const struct {
        const char* report;
        Points expected;
    } cases[] = {
        {"navigation 1000.5;script-start 1250;commit 1400.25", {{"navigation", 0.5}, {"script-start", 250}, {"commit", 400.25}}},
        {"", {}},
        {";;navigation 1001;", {{"navigation", 1}}},
        {"Navigation 1001;nav_igation 1001;a b 1001;x;y ;z 12abc;w nan;v inf;u -5;t 0", {}},
        {"a-name-that-is-longer-than-forty-characters 1001;ok 1002", {{"ok", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(shell::page_timeline_points(c.report, 1000.0), c.expected);
    }
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "step 1001;";
    // A report yields at most 64 points. The 100 items share one name, so this also shows that
    // repeats are kept, not merged.
    EXPECT_EQ(shell::page_timeline_points(many, 1000.0).size(), 64u);
}

}  // namespace
}  // namespace pelmor
