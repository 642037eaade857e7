/*
 * Runs the bridge's functions and classes with no window or web view: what the page posts is
 * parsed, joined from its pieces and put in order, and what goes back is wrapped in an envelope
 * and cut for delivery. Tests share no state, but inside the tests of CallOrder and BodyPieces one
 * object lives through the whole test, so each step depends on the calls before it. Where a
 * refusal's message is compared, it is compared word for word, so rewording it in the bridge means
 * changing it here too.
 */
#include "platform/shell/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <glib.h>

namespace pelmor::shell {
namespace {

TEST(Bridge, ParsesRequestsAndNamesWhatIsWrongWithOthers) {
    auto request = parse_bridge_request(7, R"({"cmd": "wallet_box_create", "args": {"title": "a"}})");
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request->id, 7u);
    EXPECT_EQ(request->cmd, "wallet_box_create");
    EXPECT_EQ(request->args, command::Json({{"title", "a"}}));

    // Absent and null args both come out as an empty object, so whoever takes the request never
    // has to tell the two apart from {}.
    for (const char* body : {R"({"cmd": "logout"})", R"({"cmd": "logout", "args": null})"}) {
        auto no_args = parse_bridge_request(1, body);
        ASSERT_TRUE(no_args.ok());
        EXPECT_EQ(no_args->args, command::Json::object());
    }

    // The command name is checked before the arguments: a body with args but no cmd is refused for
    // the name, and only once the name is known can a message quote it, as the last case does for
    // logout.
    const struct {
        const char* body;
        const char* error;
    } refused[] = {
        {"", "invalid invoke: the arguments are not valid JSON"},
        {R"({"cmd": "x", "args": {"t": "\udc00"}})", "invalid invoke: the arguments are not valid JSON"},  // lone surrogate
        {R"({"cmd": "x"} trailing)", "invalid invoke: the arguments are not valid JSON"},
        {"[]", "invalid invoke: expected a command name"},
        {R"({"args": {}})", "invalid invoke: expected a command name"},
        {R"({"cmd": 5})", "invalid invoke: expected a command name"},
        {R"({"cmd": "logout", "args": [1]})", "invalid invoke: the arguments of logout must be an object"},
    };
    // The brackets balance, so this is well-formed JSON and only its depth can refuse it. It has a
    // message of its own, which keeps it out of the table of syntax errors.
    const std::string deep = R"({"cmd": "logout", "args": {"a": )" + std::string(38'000, '[') +
                             std::string(38'000, ']') + "}}";
    auto too_deep = parse_bridge_request(1, deep);
    ASSERT_FALSE(too_deep.ok());
    EXPECT_EQ(too_deep.error().message, "invalid invoke: the arguments are nested more than 127 levels deep");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body);
        auto parsed = parse_bridge_request(1, c.body);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, c.error);
    }
}

TEST(Bridge, CallsReachDispatchInThePagesOrderWhenSomeAreReadLater) {
    std::vector<std::string> dispatched;
    // Each dispatched call is recorded as one line of text, refusals included, so a single
    // comparison checks the order, the ids and the outcomes.
    CallOrder calls([&](uint64_t id, Result<BridgeRequest> request) {
        dispatched.push_back(std::to_string(id) + (request ? " " + request->cmd : " refused: " + request.error().message));
    });
    const auto body = [](const char* cmd) { return std::string(R"({"cmd": ")") + cmd + R"("})"; };
    const uint64_t large = calls.arrive(1);
    const uint64_t second = calls.arrive(2);
    const uint64_t third = calls.arrive(3);
    // The second and third calls are read while the first is outstanding, so both must wait.
    // Reading the first then releases all three at once, in the order of arrival and not of
    // reading. A refused body keeps its place in the line like a good one.
    calls.read(second, parse_bridge_request(2, body("wallet_box_list")));
    calls.read(third, parse_bridge_request(3, "not json"));
    EXPECT_TRUE(dispatched.empty());  // the first is still being read
    calls.read(large, parse_bridge_request(1, body("save_topology_config")));
    EXPECT_EQ(dispatched, (std::vector<std::string>{"1 save_topology_config", "2 wallet_box_list",
                                                    "3 refused: invalid invoke: the arguments are not valid JSON"}));
    // A call read as it comes, with none waiting before it, goes at once; a place read twice
    // or never given is ignored.
    calls.read(calls.arrive(4), parse_bridge_request(4, body("logout")));
    // The third call's place has already been dispatched and place 99 was never handed out, so
    // neither read may reach dispatch: the count stays at 4 and call 4 stays last.
    calls.read(third, parse_bridge_request(3, body("logout")));
    calls.read(99, parse_bridge_request(99, body("logout")));
    EXPECT_EQ(dispatched.size(), 4u);
    EXPECT_EQ(dispatched.back(), "4 logout");
}

TEST(Bridge, BodiesInPiecesAreJoinedPerCallAndBounded) {
    constexpr size_t MEBIBYTE = 1024 * 1024;
    BodyPieces pieces(2 * MEBIBYTE);
    EXPECT_FALSE(pieces.finish(1, R"({"cmd": "logout"})"));  // a body in one message is not held
    // The pieces of calls 2 and 3 are interleaved, so joining must go by id. The cuts fall in the
    // middle of the JSON, which is why a piece cannot be parsed alone.
    pieces.add(2, R"({"args":{"topology":)");
    pieces.add(3, "{\"args\":");
    pieces.add(2, "[1,2]}");
    auto joined = pieces.finish(2, R"(,"cmd":"save_topology_config"})");
    // Two layers are tested here: the optional says whether pieces of the call had come, the
    // Result inside it whether they fitted.
    ASSERT_TRUE(joined && *joined);
    auto request = parse_bridge_request(2, **joined);
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request->cmd, "save_topology_config");
    EXPECT_EQ(request->args, command::Json::parse(R"({"topology": [1, 2]})"));
    EXPECT_FALSE(pieces.finish(2, "{}"));  // taken once

    // A new page numbers its calls again: the old page's pieces are gone.
    pieces.clear();
    EXPECT_FALSE(pieces.finish(3, "{}"));

    // Two pieces of 1 MiB fill the 2 MiB bound exactly, and the "x" is the byte too many. The
    // piece after it must not revive the call: the refusal is remembered until finish reports it.
    pieces.add(4, std::string(MEBIBYTE, ' '));
    pieces.add(4, std::string(MEBIBYTE, ' '));
    pieces.add(4, "x");
    pieces.add(4, " ");
    auto refused = pieces.finish(4, "}");
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().message, "invalid invoke: the arguments are larger than 2 MiB");

    // The bound holds over the open calls together, and a finished call gives its room back.
    pieces.add(5, std::string(MEBIBYTE, ' '));
    pieces.add(6, std::string(MEBIBYTE, ' '));
    // Calls 5 and 6 hold 1 MiB each, which is possible only because refused call 4 gave its room
    // back. Nothing is left for call 7, so its single byte is refused although the call itself is
    // tiny.
    pieces.add(7, "[");
    auto crowded = pieces.finish(7, "]");
    ASSERT_TRUE(crowded);
    EXPECT_FALSE(*crowded);
    // An empty last piece is valid even with the bound reached. Taking call 6 out frees its 1 MiB,
    // which is what lets call 8 in while call 5 is still open.
    auto whole = pieces.finish(6, "");
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->size(), MEBIBYTE);
    pieces.add(8, "{\"args\":1");
    auto fits = pieces.finish(8, "}");
    ASSERT_TRUE(fits && *fits);
    EXPECT_EQ(**fits, "{\"args\":1}");
}

TEST(Bridge, EnvelopesAreJsonWhateverTheText) {
    // Quotes, a script end tag, line separators and invalid UTF-8 stay data.
    std::string hostile = "\"</script><b>\u2028\u2029\\ \xff";
    // Parsing the envelope back is the real check: a badly escaped quote or a stray byte would
    // break the parse or change the text. The lone \xff comes back as U+FFFD, the bytes EF BF BD.
    auto answer = command::Json::parse(answer_envelope(3, command::Answer{false, nullptr, hostile}));
    EXPECT_EQ(answer["kind"], "answer");
    EXPECT_EQ(answer["id"], 3);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "\"</script><b>\u2028\u2029\\ \xEF\xBF\xBD");

    command::OrderedJson value = {{"b", 1}, {"a", hostile}};
    std::string ok = answer_envelope(4, command::Answer{true, value, {}});
    // Order is looked up in the raw text, with "b" placed before "a" so that sorting the keys
    // would show.
    EXPECT_LT(ok.find("\"b\""), ok.find("\"a\""));  // the record's member order is kept
    EXPECT_EQ(command::Json::parse(ok)["value"]["b"], 1);

    auto event = command::Json::parse(event_envelope("pelmor:refresh", command::OrderedJson{{"scope", "all"}}));
    EXPECT_EQ(event["kind"], "event");
    EXPECT_EQ(event["event"], "pelmor:refresh");
    EXPECT_EQ(event["payload"]["scope"], "all");
}

// The texts of a delivery's pieces, in order.
std::vector<std::string> texts_of(const Delivery& pieces) {
    std::vector<std::string> texts;
    for (const auto& piece : pieces) {
        EXPECT_FALSE(g_variant_is_floating(piece.get()));  // owned, so the main thread may hand it on later
        EXPECT_TRUE(g_variant_is_of_type(piece.get(), G_VARIANT_TYPE("a{sv}")));
        const char* text = nullptr;
        // The "&s" format lends a pointer into the variant and copies nothing, so the text is
        // copied into the vector while the piece is still held.
        EXPECT_TRUE(g_variant_lookup(piece.get(), "m", "&s", &text));
        texts.emplace_back(text == nullptr ? "" : text);
    }
    return texts;
}

TEST(Bridge, DeliveryArgumentsMadeOnAnotherThreadHoldTheEnvelopeWhole) {
    // The 300,000 characters and the envelope around them exceed one piece of 262,144 bytes but
    // not two, hence two texts, the first one full.
    const std::string envelope = answer_envelope(5, command::Answer{true, command::OrderedJson(std::string(300'000, 'x')), {}});
    Delivery pieces;
    // The join makes the worker's writes to pieces visible here before they are read.
    std::thread([&] { pieces = delivery_arguments(envelope); }).join();
    const std::vector<std::string> texts = texts_of(pieces);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].size(), DELIVERY_PIECE_BYTES);
    EXPECT_EQ(texts[0] + texts[1], envelope);
}

TEST(Bridge, APieceOfADeliveryNeverSplitsACharacter) {
    // Characters of one to four bytes, cut at every place a piece can end.
    const std::string mixed = "a\u00e9\u20ac\U0001f600b\u00e9\U0001f600\u20acc";
    // An empty envelope still gives one piece. The mixed text has characters of 1, 2, 3, 4, 1, 2,
    // 4, 3 and 1 bytes. With at most 6 bytes they group as 1+2+3, 4+1, 2+4 and 3+1, so 4 pieces;
    // with at most 5 they group as 1+2, 3, 4+1, 2, 4 and 3+1, so 6.
    const struct {
        std::string envelope;
        size_t most;
        size_t pieces;
    } cases[] = {
        {"", 8, 1},
        {"{}", 8, 1},
        {std::string(16, 'x'), 8, 2},
        {std::string(17, 'x'), 8, 3},
        {mixed, 4, 6},
        {mixed, 5, 6},
        {mixed, 6, 4},
        {mixed + mixed, 7, 7},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> texts = texts_of(delivery_arguments(c.envelope, c.most));
        std::string joined;
        for (const auto& text : texts) {
            EXPECT_LE(text.size(), c.most) << c.envelope << " / " << c.most;
            // Joining alone would not reveal a split character, since the halves add up again;
            // each piece has to be valid UTF-8 by itself.
            EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << text;
            joined += text;
        }
        EXPECT_EQ(joined, c.envelope) << c.most;
        EXPECT_EQ(texts.size(), c.pieces) << c.envelope << " / " << c.most;
    }
}

TEST(Bridge, OnlyTheAppsOwnOriginCounts) {
    // Several refused URIs begin with the whole origin text, so a bare prefix comparison is not
    // enough: what follows the host must end it, as the end of the text, "/" and "?" do here. In
    // "localhost@evil" the host is evil.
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
    // A key needs the "plugin:" prefix, the "|" and a non-empty name on both sides of it; each of
    // these lines lacks one of them.
    EXPECT_FALSE(split_plugin_key("window|close"));
    EXPECT_FALSE(split_plugin_key("plugin:window"));
    EXPECT_FALSE(split_plugin_key("plugin:|close"));
    EXPECT_FALSE(split_plugin_key("plugin:window|"));
}

}  // namespace
}  // namespace pelmor::shell
