#include "platform/shell/bridge.h"

#include <gtest/gtest.h>

namespace pelmor::shell {
namespace {

TEST(Bridge, ParsesOnlyWellFormedRequests) {
    auto request = parse_bridge_request(R"({"id": 7, "cmd": "wallet_box_create", "args": {"title": "a"}})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 7u);
    EXPECT_EQ(request->cmd, "wallet_box_create");
    EXPECT_EQ(request->args, app::Json({{"title", "a"}}));

    auto no_args = parse_bridge_request(R"({"id": 1, "cmd": "logout"})");
    ASSERT_TRUE(no_args);
    EXPECT_TRUE(no_args->args.is_object());
    EXPECT_TRUE(parse_bridge_request(R"({"id": 1, "cmd": "logout", "args": null})"));

    for (const char* bad : {"", "not json", "[]", R"({"cmd": "logout"})", R"({"id": 0, "cmd": "logout"})",
                            R"({"id": -1, "cmd": "logout"})", R"({"id": 1.5, "cmd": "logout"})",
                            R"({"id": "1", "cmd": "logout"})", R"({"id": 1, "cmd": 5})",
                            R"({"id": 1, "cmd": "logout", "args": [1]})", R"({"id": 1, "cmd": "x"} trailing)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_bridge_request(bad));
    }
}

TEST(Bridge, EnvelopesAreJsonWhateverTheText) {
    // Quotes, a script end tag, line separators and invalid UTF-8 stay data.
    std::string hostile = "\"</script><b>\u2028\u2029\\ \xff";
    auto answer = app::Json::parse(answer_envelope(3, app::Answer{false, nullptr, hostile}));
    EXPECT_EQ(answer["kind"], "answer");
    EXPECT_EQ(answer["id"], 3);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "\"</script><b>\u2028\u2029\\ \xEF\xBF\xBD");

    app::OrderedJson value = {{"b", 1}, {"a", hostile}};
    std::string ok = answer_envelope(4, app::Answer{true, value, {}});
    EXPECT_LT(ok.find("\"b\""), ok.find("\"a\""));  // the record's member order is kept
    EXPECT_EQ(app::Json::parse(ok)["value"]["b"], 1);

    auto event = app::Json::parse(event_envelope("pelmor:refresh", app::OrderedJson{{"scope", "all"}}));
    EXPECT_EQ(event["kind"], "event");
    EXPECT_EQ(event["event"], "pelmor:refresh");
    EXPECT_EQ(event["payload"]["scope"], "all");
}

TEST(Bridge, OnlyTheAppsOwnOriginCounts) {
    const struct {
        const char* uri;
        bool app;
    } cases[] = {
        {"pelmor://localhost/", true},
        {"pelmor://localhost", true},
        {"pelmor://localhost/boxes/1/wallets", true},
        {"pelmor://localhost?x=1", true},
        {"pelmor://localhost.evil.example/", false},
        {"pelmor://localhost@evil/", false},
        {"pelmor://other/", false},
        {"https://localhost/", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_app_uri(c.uri), c.app);
    }
}

TEST(Bridge, EventNamesAndPluginKeys) {
    EXPECT_TRUE(is_valid_event_name("pelmor:refresh"));
    EXPECT_TRUE(is_valid_event_name("sol-transfer-progress"));
    EXPECT_TRUE(is_valid_event_name("updater://progress"));
    EXPECT_FALSE(is_valid_event_name(""));
    EXPECT_FALSE(is_valid_event_name("bad name"));
    EXPECT_FALSE(is_valid_event_name("x');alert(1)//"));

    auto key = split_plugin_key("plugin:window|start_dragging");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->module, "window");
    EXPECT_EQ(key->command, "start_dragging");
    EXPECT_FALSE(split_plugin_key("window|close"));
    EXPECT_FALSE(split_plugin_key("plugin:window"));
    EXPECT_FALSE(split_plugin_key("plugin:|close"));
    EXPECT_FALSE(split_plugin_key("plugin:window|"));
}

}  // namespace
}  // namespace pelmor::shell
