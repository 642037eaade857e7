// The real window, driven through WebKitWebDriver: the page loads from the app's origin, invokes
// reach the back end and come back, events reach every listener, the allow-list refuses plugin
// commands it does not grant, and the view stays on its origin.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "page_helpers.h"
#include "testing/loopback_server.h"
#include "webdriver.h"

namespace pelmor::testing {
namespace {

class WindowE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* app = std::getenv("PELMOR_APP");
        if (app == nullptr)
            return;
        s_data_dir = std::filesystem::temp_directory_path() / ("pelmor-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_data_dir / "elsewhere");
        // The driver starts the program with its own environment.
        page::set_program_environment(s_data_dir);
        ::setenv("PELMOR_TEST_OPENER_LOG", (s_data_dir / "opened.txt").c_str(), 1);
        // The one open dialog of these tests picks a file outside the Downloads folder.
        ::setenv("PELMOR_TEST_DIALOG_ANSWERS", Json::array({(s_data_dir / "elsewhere" / "picked.json").string()}).dump().c_str(), 1);
        s_driver = std::make_unique<WebDriver>();
        s_driver->start(app);
        wait_for_page();
    }

    static void TearDownTestSuite() { page::end_program(s_driver, s_data_dir); }

    void SetUp() override {
        if (s_driver == nullptr)
            GTEST_SKIP() << "PELMOR_APP not set";
    }

    static void wait_for_page() { page::wait_for_page(*s_driver); }

    static Json invoke(const std::string& cmd, const Json& args = Json::object()) {
        return page::invoke(*s_driver, cmd, args);
    }

    static inline std::unique_ptr<WebDriver> s_driver;
    static inline std::filesystem::path s_data_dir;
};

TEST_F(WindowE2E, PageLoadsFromTheAppOrigin) {
    Json page = s_driver->execute(
        "return { href: location.href, root: !!document.getElementById('root'), "
        "secure: window.isSecureContext, language: navigator.language, "
        "pageLeft: typeof window.__PELMOR_PAGE_LEFT__ === 'function' && (window.__PELMOR_PAGE_LEFT__(), true) };");
    // The front end's router may move on to a route of its own; the origin stays.
    EXPECT_TRUE(page["href"].get<std::string>().starts_with("pelmor://localhost/")) << page["href"];
    EXPECT_EQ(page["root"], true);
    EXPECT_EQ(page["secure"], true);
    EXPECT_NE(page["language"], "C");
    // The web process's extension gives the page its hook for a page left.
    EXPECT_EQ(page["pageLeft"], true);
    // The first page comes with the load rather than through the scheme: its policy holds all the
    // same, so a script injected into it does not run.
    Json inline_script = s_driver->execute(
        "const script = document.createElement('script'); script.textContent = 'window.__inlineRan = true;';"
        "document.head.appendChild(script);"
        "return window.__inlineRan === true;");
    EXPECT_EQ(inline_script, false);
    EXPECT_EQ(invoke("plugin:app|version"), Json({{"ok", "2026.1.13"}}));
    EXPECT_EQ(invoke("plugin:app|name"), Json({{"ok", "Pelmor"}}));
    EXPECT_EQ(invoke("plugin:app|identifier"), Json({{"ok", "com.pelmor"}}));
}

TEST_F(WindowE2E, BackEndCommandsAnswerThroughTheBridge) {
    EXPECT_EQ(invoke("logout"), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("set_rpc_url_cmd", {{"url", "   "}}), Json({{"err", "RPC URL must not be empty"}}));
    EXPECT_EQ(invoke("set_rpc_url_cmd"),
              Json({{"err", "invalid args `url` for command `set_rpc_url_cmd`: command set_rpc_url_cmd missing "
                            "required key url"}}));
    EXPECT_EQ(invoke("no_such_command"), Json({{"err", "command no_such_command not found"}}));
    // A lone surrogate survives JSON.stringify but not our JSON reader: the call still gets an answer.
    Json lone = s_driver->execute_async(R"JS(
const done = arguments[0];
window.__PELMOR_BRIDGE__.invoke('set_rpc_url_cmd', { url: 'x\udc00' }).then((v) => done({ ok: v }), (e) => done({ err: e }));
)JS");
    EXPECT_EQ(lone, Json({{"err", "invalid invoke: the arguments are not valid JSON"}}));
    // Application commands never meet the allow-list, whatever their name.
    EXPECT_EQ(invoke("Logout"), Json({{"err", "command Logout not found"}}));
}

TEST_F(WindowE2E, EventsReachEveryListenerIncludingTheSender) {
    Json heard = s_driver->execute_async(R"JS(
const done = arguments[0];
const bridge = window.__PELMOR_BRIDGE__;
const heard = { first: [], second: [] };
const first = bridge.listen('pelmor:refresh', (payload) => heard.first.push(payload));
const second = bridge.listen('pelmor:refresh', (payload) => heard.second.push(payload));
// One delivery reaches every listener at once: once the first has heard an event, the second
// has heard it too, or never will.
const firstHeard = (count) => new Promise((resolve) => {
  const look = () => (heard.first.length >= count ? resolve() : requestAnimationFrame(look));
  look();
});
bridge.emit('pelmor:refresh', { scope: 'all' })
  .then(() => firstHeard(1))
  .then(() => { bridge.unlisten(second); return bridge.emit('pelmor:refresh', { scope: 'boxes' }); })
  .then(() => firstHeard(2))
  .then(() => { bridge.unlisten(first); done(heard); }, (error) => done({ error }));
)JS");
    EXPECT_EQ(heard["first"], Json::parse(R"([{"scope":"all"},{"scope":"boxes"}])"));
    EXPECT_EQ(heard["second"], Json::parse(R"([{"scope":"all"}])"));
}

TEST_F(WindowE2E, LongAnswersAndEventsReachThePageWhole) {
    // Several of the shell's pieces long, with characters of one to four bytes across every cut.
    Json got = s_driver->execute_async(R"JS(
const done = arguments[0];
const bridge = window.__PELMOR_BRIDGE__;
const text = 'a\u00e9\u20ac\u{1F600}'.repeat(80000);
const fail = (error) => done({ error: String(error) });
const answered = async () => {
  const rid = await bridge.invoke('plugin:store|load', { path: 'store.json' });
  await bridge.invoke('plugin:store|set', { rid, key: 'e2e-long', value: text });
  const value = await bridge.invoke('plugin:store|get', { rid, key: 'e2e-long' });
  await bridge.invoke('plugin:store|delete', { rid, key: 'e2e-long' });
  return value;
};
const id = bridge.listen('pelmor:e2e-long', (payload) => {
  bridge.unlisten(id);
  answered().then((value) => done({ event: payload.text === text, answer: value === text, length: text.length }), fail);
});
bridge.emit('pelmor:e2e-long', { text }).catch(fail);
)JS");
    EXPECT_EQ(got, Json({{"answer", true}, {"event", true}, {"length", 400000}}));
}

TEST_F(WindowE2E, PluginCommandsOutsideTheAllowListAreRefused) {
    for (const char* key : {"plugin:window|set_title", "plugin:process|exit", "plugin:fs|read_dir"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(invoke(key, {{"title", "x"}}), Json({{"err", std::string("Command ") + key + " not allowed by ACL"}}));
    }
    EXPECT_EQ(invoke("plugin:webview|set_webview_zoom", {{"value", 1.0}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("plugin:window|is_decorated"), Json({{"ok", false}}));
}

TEST_F(WindowE2E, MalformedPluginCallsAreRejectedAndTheWindowStays) {
    const std::string inside = (s_data_dir / "Downloads" / "never-written.bin").string();
    const struct {
        const char* key;
        Json args;
        const char* error;
    } cases[] = {
        // A filter name that is no string once ended the process inside the GTK signal handler.
        {"plugin:dialog|open", {{"filters", Json::array({{{"name", 5}, {"extensions", {"json"}}}})}},
         "invalid args `filters` for command `open`: expected an array of {name, extensions}"},
        {"plugin:dialog|save", {{"filters", Json::array({{{"name", "JSON"}, {"extensions", {7}}}})}},
         "invalid args `filters` for command `save`: an extension is a string"},
        {"plugin:dialog|open", {{"multiple", "yes"}}, "invalid args `multiple` for command `open`: expected a boolean"},
        {"plugin:dialog|message", {{"message", Json::array()}},
         "invalid args `message` for command `message`: expected a string"},
        {"plugin:store|set", {{"key", "k"}}, "invalid args `value` for command `set`: command set missing required key value"},
        {"plugin:store|get", {{"rid", -1}, {"key", "k"}}, "invalid args `rid` for command `get`: expected a resource id"},
        {"plugin:fs|write_file", {{"path", inside}, {"contents", {1, 300}}},
         "invalid args `contents` for command `write_file`: expected an array of bytes"},
        {"plugin:opener|open_url", {{"url", nullptr}}, "invalid args `url` for command `open_url`: expected a string"},
        {"plugin:webview|set_webview_zoom", {{"value", "big"}},
         "invalid args `value` for command `set_webview_zoom`: expected a number"},
        {"plugin:event|emit", {{"event", 5}},
         "invalid args `event` for command `emit`: an event name has only alphanumeric characters, `-`, `/`, `:` and `_`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.args.dump());
        EXPECT_EQ(invoke(c.key, c.args), Json({{"err", c.error}}));
    }
    EXPECT_FALSE(std::filesystem::exists(inside));
    // The window is still there and still answers.
    EXPECT_EQ(invoke("plugin:window|is_decorated"), Json({{"ok", false}}));
    EXPECT_EQ(invoke("plugin:app|version"), Json({{"ok", "2026.1.13"}}));
}

TEST_F(WindowE2E, TheViewNeverLeavesItsOrigin) {
    // A page on the loopback that answers: the web view itself would open it, so only the shell's
    // own decision keeps the view here. A local file, and a port where nothing answers, besides.
    LoopbackServer site;
    site.answer_with({200, {{"Content-Type", "text/html"}}, "<!doctype html><title>elsewhere</title>"});
    const std::string answering = site.origin() + "/";
    for (const std::string& elsewhere : {answering, std::string("file:///etc/hostname"), std::string("http://127.0.0.1:9/")}) {
        SCOPED_TRACE(elsewhere);
        // The shell decides the page's navigations in the order the page asks for them, and a
        // page that is let go begins to leave at once (its beforeunload): by the time a later
        // navigation of a frame inside it has loaded, a let-through would have shown.
        Json left = s_driver->execute_async(R"JS(
            const done = arguments[arguments.length - 1];
            let leaving = false;
            const leave = () => { leaving = true; };
            addEventListener('beforeunload', leave);
            location.href = arguments[0];
            setTimeout(() => {
                const frame = document.createElement('iframe');
                frame.style.display = 'none';
                frame.onload = () => {
                    frame.remove();
                    removeEventListener('beforeunload', leave);
                    done(leaving);
                };
                frame.src = '/locales/en/err.json';
                document.body.append(frame);
            }, 0);
        )JS",
                                            Json::array({elsewhere}));
        EXPECT_EQ(left, false);
        EXPECT_TRUE(s_driver->execute("return location.href;").get<std::string>().starts_with("pelmor://localhost/"));
        EXPECT_EQ(s_driver->execute("return typeof window.__PELMOR_BRIDGE__;"), "object");
    }
    EXPECT_TRUE(site.requests().empty()) << "the view asked " << site.origin() << " for " << site.requests().front().target;
}

TEST_F(WindowE2E, AReloadOnARouteServesThePageAndLocalStorageWorks) {
    s_driver->execute("localStorage.setItem('lang', 'de'); return null;");
    s_driver->navigate("pelmor://localhost/boxes");
    wait_for_page();
    Json page = s_driver->execute("return { href: location.href, root: !!document.getElementById('root'), "
                                  "lang: localStorage.getItem('lang'), "
                                  "loaded: performance.getEntriesByType('navigation')[0].name, "
                                  "pageLeft: typeof window.__PELMOR_PAGE_LEFT__ };");
    EXPECT_EQ(page["loaded"], "pelmor://localhost/boxes");
    EXPECT_EQ(page["pageLeft"], "function");
    EXPECT_TRUE(page["href"].get<std::string>().starts_with("pelmor://localhost/")) << page["href"];
    EXPECT_EQ(page["root"], true);
    EXPECT_EQ(page["lang"], "de");
    EXPECT_EQ(invoke("plugin:app|version"), Json({{"ok", "2026.1.13"}}));
}

// Call ids start again at 1 with every page load. A balance asked by the page before a reload
// is answered after it, while the new page waits for balances under the same ids: the old
// answers are dropped, and every call of the new page gets its own answer.
TEST_F(WindowE2E, AnAnswerToThePageBeforeAReloadNeverReachesTheNewPage) {
    // Public keys that differ in their last byte only: 31 zero bytes and then `n` (1 to 57).
    static constexpr std::string_view BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    const auto key = [](int n) { return std::string(31, '1') + BASE58[n]; };
    const std::string old_key = key(1);
    // Asked by the new page after the old answers went out, and answered at once.
    const std::string later_key = key(40);
    constexpr int OLD_CALLS = 80;  // ids 1 to 80, more than the new page's start-up and its calls
    constexpr int NEW_CALLS = 20;

    // A node that holds each balance until the test lets the old or the new ones go (the later
    // key's at once), and then answers 1 lamport for the old key and 1000 × n for key n.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool old_open = false;
        bool new_open = false;
        int old_answered = 0;
    };
    auto gate = std::make_shared<Gate>();
    const auto open = [gate](bool Gate::*which) {
        std::lock_guard lock(gate->mutex);
        (*gate).*which = true;
        gate->opened.notify_all();
    };
    auto node = std::make_unique<testing::LoopbackServer>();
    node->answer_by([gate, old_key, later_key](const testing::RecordedRequest& request) {
        Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
        Json result = nullptr;
        if (body.value("method", "") == "getBalance") {
            const std::string pubkey = body["params"][0].get<std::string>();
            const bool old = pubkey == old_key;
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return pubkey == later_key || (old ? gate->old_open : gate->new_open); });
            if (old)
                ++gate->old_answered;
            const int lamports = old ? 1 : 1000 * static_cast<int>(BASE58.find(pubkey.back()));
            result = {{"context", {{"slot", 1}}}, {"value", lamports}};
        }
        return testing::ScriptedAnswer::json(200, Json{{"jsonrpc", "2.0"}, {"id", body.value("id", Json())}, {"result", result}}.dump());
    });
    // Whatever happens below, no request stays held when the node goes.
    struct OpenAtEnd {
        std::function<void()> open_all;
        ~OpenAtEnd() { open_all(); }
    } open_at_end{[&] { open(&Gate::old_open); open(&Gate::new_open); }};
    const auto balance_requests = [&](bool old) {
        int count = 0;
        for (const auto& request : node->requests())
            count += request.body.find(old_key) != std::string::npos ? old : !old;
        return count;
    };
    const auto wait_for = [](const std::function<bool()>& done) {
        for (int spin = 0; spin < 3000 && !done(); ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_EQ(invoke("set_rpc_url_cmd", {{"url", node->origin() + "/devnet"}}), Json({{"ok", nullptr}}));

    // The old page asks under ids 1 to OLD_CALLS, as its bridge would have numbered them.
    s_driver->execute(R"JS(
const [count, pubkey] = arguments;
for (let id = 1; id <= count; ++id)
  window.webkit.messageHandlers.pelmor.postMessage(
    { id, body: JSON.stringify({ cmd: 'get_sol_balance_cmd', args: { pubkey } }) });
return null;
)JS", Json::array({OLD_CALLS, old_key}));
    ASSERT_TRUE(wait_for([&] { return balance_requests(true) == OLD_CALLS; })) << balance_requests(true);

    s_driver->navigate("pelmor://localhost/");
    wait_for_page();
    s_driver->execute(R"JS(
const keys = arguments[0];
window.__e2eBalances = [];
keys.forEach((pubkey, i) => window.__PELMOR_BRIDGE__.invoke('get_sol_balance_cmd', { pubkey }).then(
  (value) => window.__e2eBalances.push({ i, value }), (error) => window.__e2eBalances.push({ i, error })));
return null;
)JS", Json::array({[&] {
        Json keys = Json::array();
        for (int i = 0; i < NEW_CALLS; ++i)
            keys.push_back(key(i + 2));
        return keys;
    }()}));
    ASSERT_TRUE(wait_for([&] { return balance_requests(false) == NEW_CALLS; })) << balance_requests(false);

    // The old answers first, all of them back at the window before the new ones are let go: the
    // answer to a call the new page makes after the node has answered the old ones comes back
    // after them (each old answer had only its reading left when that call was made).
    open(&Gate::old_open);
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard lock(gate->mutex);
        return gate->old_answered == OLD_CALLS;
    }));
    const Json later = s_driver->execute_async(R"JS(
const [pubkey, done] = arguments;
window.__PELMOR_BRIDGE__.invoke('get_sol_balance_cmd', { pubkey }).then((value) => done({ value }), (error) => done({ error }));
)JS", Json::array({later_key}));
    EXPECT_TRUE(later.contains("value")) << later;
    open(&Gate::new_open);

    Json balances = s_driver->wait_until(
        "return window.__e2eBalances.length === arguments[0] ? window.__e2eBalances : false;", std::chrono::seconds(30),
        Json::array({NEW_CALLS}));
    ASSERT_TRUE(balances.is_array()) << balances;
    for (const Json& balance : balances) {
        SCOPED_TRACE(balance.dump());
        const int n = balance["i"].get<int>() + 2;
        ASSERT_TRUE(balance.contains("value"));
        EXPECT_DOUBLE_EQ(balance["value"].get<double>(), 1000.0 * n / 1e9);
    }
    EXPECT_EQ(invoke("set_rpc_url_cmd", {{"url", "http://127.0.0.1:9/devnet"}}), Json({{"ok", nullptr}}));
}

TEST_F(WindowE2E, TheStoreThePageSavesIsTheOneTheBackEndReads) {
    std::string db = (s_data_dir / "pelmor.db").string();
    Json rid = invoke("plugin:store|load", {{"path", "store.json"}});
    ASSERT_TRUE(rid.contains("ok")) << rid.dump();
    EXPECT_EQ(invoke("plugin:store|set", {{"rid", rid["ok"]}, {"key", "db_path"}, {"value", db}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("plugin:store|save", {{"rid", rid["ok"]}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("plugin:store|get", {{"rid", rid["ok"]}, {"key", "db_path"}}), Json({{"ok", db}}));
    std::ifstream saved(s_data_dir / "store.json");
    EXPECT_EQ(Json::parse(saved)["db_path"], db);
    // The back end creates the database where the saved store says.
    EXPECT_EQ(invoke("db_init_with_encryption_key_cmd", {{"encryptionKey", "e2e-test-key"}, {"cluster", "devnet"}}),
              Json({{"ok", nullptr}}));
    EXPECT_TRUE(std::filesystem::exists(db));
}

TEST_F(WindowE2E, FilesOutsideTheScopeAreRefusedUntilPickedInADialog) {
    std::string picked = (s_data_dir / "elsewhere" / "picked.json").string();
    std::ofstream(picked) << R"({"version":1})";
    std::string inside = (s_data_dir / "Downloads" / "mints.json").string();
    std::string traversal = (s_data_dir / "Downloads" / ".." / "elsewhere" / "picked.json").string();

    EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", picked}}), Json({{"err", "forbidden path: " + picked}}));
    EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", traversal}}), Json({{"err", "forbidden path: " + traversal}}));
    EXPECT_EQ(invoke("plugin:fs|write_text_file", {{"path", inside}, {"contents", "[]"}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", inside}}), Json({{"ok", "[]"}}));

    Json chosen = invoke("plugin:dialog|open", {{"title", "Import"}, {"multiple", false},
                                               {"filters", Json::array({{{"name", "JSON"}, {"extensions", {"json"}}}})}});
    EXPECT_EQ(chosen, Json({{"ok", picked}}));
    EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", picked}}), Json({{"ok", R"({"version":1})"}}));
    EXPECT_EQ(invoke("plugin:fs|read_dir", {{"path", picked}}),
              Json({{"err", "Command plugin:fs|read_dir not allowed by ACL"}}));
}

TEST_F(WindowE2E, OpenerOpensOnlyItsSchemesAndTheUpdaterNothingWithoutAKey) {
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
              Json({{"err", "Not allowed to open url file:///etc/passwd"}}));
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}), Json({{"ok", nullptr}}));
    std::ifstream opened(s_data_dir / "opened.txt");
    std::string line;
    std::getline(opened, line);
    EXPECT_EQ(line, "mailto:someone@example.com");

    // No updater key is configured: no server is asked (the endpoint is a plain-http one).
    EXPECT_EQ(invoke("plugin:updater|check"), Json({{"err", "updates are not configured"}}));
    EXPECT_EQ(invoke("plugin:updater|download_and_install"),
              Json({{"err", "no update to install: check for updates first"}}));
}

// Runs last: closing the window ends the program.
TEST_F(WindowE2E, ClosingTheWindowEndsTheProgram) {
    pid_t pid = app_pid(s_driver->pid(), std::getenv("PELMOR_APP"));
    ASSERT_GT(pid, 0);
    try {
        s_driver->execute("window.__PELMOR_BRIDGE__.invoke('plugin:window|close'); return null;");
    } catch (const std::runtime_error&) {
        // The window may be gone before the driver hears back from the script.
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // Gone, or a zombie waiting for the driver to collect it.
        ended = !stat || line.find(") Z ") != std::string::npos;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace pelmor::testing
