/*
 * Resolves the shell's default capability against its permission catalogues and checks what comes
 * out: which command keys are allowed, for which window, and with which scopes. The tests of the
 * resolved set share one PermissionSet through resolved(), so the order they run in does not
 * matter. Counts and scope ids are written as literals, so granting or withdrawing a command needs
 * a matching edit here. The last two tests resolve a capability with an extra permission and try
 * the label patterns directly.
 */
#include "platform/shell/permissions.h"

#include <gtest/gtest.h>

#include <map>

namespace pelmor::shell {
namespace {

// The function-local static is built on the first call and then shared read-only; if resolving
// throws, it stays unset and the next test tries again.
const PermissionSet& resolved() {
    static const PermissionSet s_set = resolve_capability(shell_catalogues(), default_capability());
    return s_set;
}

TEST(Permissions, ResolvedAllowListHasTheGrantedCommandsOfEveryModule) {
    const PermissionSet& set = resolved();
    // The total is the sum of the per-module counts below: 7 + 5 + 4 + 6 + 5 + 22 + 2 + 8 + 1 + 1
    // + 14 + 11 + 4 + 5 + 31 = 126, so the two change together.
    EXPECT_EQ(set.allowed.size(), 126u);
    EXPECT_TRUE(set.denied.empty());
    EXPECT_FALSE(set.app_permissions);
    std::map<std::string, int> per_module;
    for (const auto& [key, grants] : set.allowed) {
        SCOPED_TRACE(key);
        // An ASSERT, because the next checks index grants[0].
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[0].webviews.empty());
        EXPECT_EQ(grants[0].context, ExecutionContext::Local);
        // Cuts the module out of the key: "plugin:" is 7 characters long, so "plugin:fs|open" has
        // its '|' at 9 and substr(7, 2) gives "fs".
        per_module[key.substr(7, key.find('|') - 7)]++;
    }
    const std::map<std::string, int> expected = {
        {"app", 7},   {"dialog", 5}, {"event", 4},     {"fs", 6},       {"image", 5},
        {"menu", 22}, {"opener", 2}, {"path", 8},      {"process", 1},  {"resources", 1},
        {"store", 14}, {"tray", 11}, {"updater", 4},   {"webview", 5},  {"window", 31},
    };
    EXPECT_EQ(per_module, expected);
}

TEST(Permissions, CheckAllowsAndRefusesByKeyAndWindow) {
    const PermissionSet& set = resolved();
    const struct {
        const char* key;
        bool allowed;
    } cases[] = {
        {"plugin:app|version", true},
        {"plugin:window|minimize", true},
        {"plugin:window|toggle_maximize", true},
        {"plugin:window|maximize", true},
        {"plugin:window|close", true},
        {"plugin:window|start_dragging", true},
        {"plugin:webview|set_webview_zoom", true},
        {"plugin:event|listen", true},
        {"plugin:event|emit", true},
        {"plugin:store|load", true},
        {"plugin:process|restart", true},
        {"plugin:fs|write_text_file", true},
        {"plugin:window|unmaximize", false},
        {"plugin:window|set_title", false},
        {"plugin:window|hide", false},
        {"plugin:process|exit", false},
        {"plugin:fs|read_dir", false},
        {"plugin:fs|remove", false},
        {"plugin:fs|mkdir", false},
        {"plugin:app|app_hide", false},
        {"plugin:nothing|here", false},
        {"plugin:window|Close", false},
    };
    // Refusals cover ungranted commands of a granted module, an unknown module, and "Close" in the
    // wrong case beside the granted "close".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(set.check(c.key, "main").has_value(), c.allowed);
    }
    // A second window with another label is granted nothing.
    EXPECT_FALSE(set.check("plugin:app|version", "second").has_value());
    EXPECT_EQ(acl_refusal("plugin:window|hide"), "Command plugin:window|hide not allowed by ACL");
}

TEST(Permissions, FileSystemGrantsCarryTheirScopesAndTheOpenerAGlobalOne) {
    const PermissionSet& set = resolved();
    // Six commands use four scope ids, because write_file, open and write share id 4; that is why
    // command_scopes holds four entries further down.
    const std::map<std::string, int> scope_ids = {{"plugin:fs|read_text_file", 1}, {"plugin:fs|write_text_file", 2},
                                                  {"plugin:fs|read_file", 3},      {"plugin:fs|write_file", 4},
                                                  {"plugin:fs|open", 4},           {"plugin:fs|write", 4}};
    for (const auto& [key, id] : scope_ids) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(set.allowed.at(key)[0].scope_id.has_value());
        EXPECT_EQ(*set.allowed.at(key)[0].scope_id, id);
    }
    size_t scoped = 0;
    // Counting over the whole allow list shows that no command outside the table above carries a
    // scope id.
    for (const auto& [key, grants] : set.allowed)
        scoped += grants[0].scope_id.has_value() ? 1 : 0;
    EXPECT_EQ(scoped, scope_ids.size());

    ASSERT_EQ(set.command_scopes.size(), 4u);
    for (const auto& [id, scope] : set.command_scopes) {
        ASSERT_EQ(scope.allow.size(), 1u);
        // The extra parentheses keep the preprocessor from splitting the braced value at its
        // comma.
        EXPECT_EQ(scope.allow[0], (nlohmann::json{{"path", "$DOWNLOAD/**"}}));
        EXPECT_TRUE(scope.deny.empty());
    }
    ASSERT_EQ(set.global_scopes.size(), 1u);
    const Scope& opener = set.global_scopes.at("opener");
    std::vector<std::string> urls;
    for (const auto& value : opener.allow)
        urls.push_back(value.at("url"));
    EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));

    auto grants = set.check("plugin:fs|read_text_file", "main");
    ASSERT_TRUE(grants);
    EXPECT_EQ(set.scopes_for("fs", *grants).allow.size(), 1u);
    auto open_url = set.check("plugin:opener|open_url", "main");
    ASSERT_TRUE(open_url);
    // The command open_url has no scope id of its own, so these four entries come from the
    // opener's global scope.
    EXPECT_EQ(set.scopes_for("opener", *open_url).allow.size(), 4u);
}

TEST(Permissions, UnknownPermissionIsABuildMistake) {
    Capability capability = default_capability();
    // The permission is added to a local copy, so the shared set is not affected.
    capability.permissions.push_back({"core:window:allow-teleport", {}});
    EXPECT_THROW((void)resolve_capability(shell_catalogues(), capability), std::runtime_error);
}

TEST(Permissions, LabelPatterns) {
    EXPECT_TRUE(label_matches("main", "main"));
    EXPECT_FALSE(label_matches("main", "main2"));
    EXPECT_FALSE(label_matches("main", "Main"));
    EXPECT_TRUE(label_matches("*", "anything"));
    // A '*' inside a pattern stands for a run of characters, but the rest must still fit: "mains"
    // fails because it does not end in "n".
    EXPECT_TRUE(label_matches("ma*n", "maaaain"));
    EXPECT_FALSE(label_matches("ma*n", "mains"));
}

}  // namespace
}  // namespace pelmor::shell
