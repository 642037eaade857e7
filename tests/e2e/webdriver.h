#pragma once
// A small W3C WebDriver client for the end-to-end tests: starts WebKitWebDriver on a loopback
// port, opens one session on our program (started by the driver with --automation) and runs
// scripts in the page. Every request has a time-out; the driver process is ended by its id.

#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

namespace pelmor::testing {

using Json = nlohmann::json;

inline int free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

struct HttpResult {
    long status = 0;
    Json body;
};

class WebDriver {
public:
    WebDriver() = default;
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;
    ~WebDriver() { stop(); }

    void start(const std::string& app) {
        m_port = free_loopback_port();
        std::string port_flag = "--port=" + std::to_string(m_port);
        std::string host_flag = "--host=127.0.0.1";
        char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_flag.data(), host_flag.data(), nullptr};
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("cannot start WebKitWebDriver");
        if (m_pid == 0) {
            // The driver ends with the test, also when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execvp("WebKitWebDriver", argv);
            ::_exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            auto status = request("GET", "/status", std::nullopt, 2);
            if (status && status->body.contains("value") && status->body["value"].value("ready", false))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("WebKitWebDriver did not become ready");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Json capabilities = {
            {"capabilities",
             {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", app}, {"args", Json::array({"--automation"})}}}}}}}};
        auto session = request("POST", "/session", capabilities, 60);
        if (!session || session->status != 200)
            throw std::runtime_error("no WebDriver session: " + (session ? session->body.dump() : std::string("no answer")));
        m_session = session->body["value"]["sessionId"].get<std::string>();
        (void)request("POST", session_path("/timeouts"), Json{{"script", 20000}}, 10);
    }

    void stop() {
        if (!m_session.empty()) {
            (void)request("DELETE", session_path(""), std::nullopt, 15);
            m_session.clear();
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // The value of a synchronous script (its `return`).
    Json execute(const std::string& script, const Json& args = Json::array()) {
        return value_of(request("POST", session_path("/execute/sync"), Json{{"script", script}, {"args", args}}, 30));
    }

    // The value that an asynchronous script passes to its callback (the last argument).
    Json execute_async(const std::string& script, const Json& args = Json::array()) {
        return value_of(request("POST", session_path("/execute/async"), Json{{"script", script}, {"args", args}}, 30));
    }

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // The first element matching a CSS selector or an XPath ("//..."), waiting up to `timeout` for
    // it to appear; throws when none does.
    std::string find(const std::string& selector, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        bool xpath = selector.starts_with("/") || selector.starts_with("(");
        Json query{{"using", xpath ? "xpath" : "css selector"}, {"value", selector}};
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto found = request("POST", session_path("/element"), query, 10);
            if (found && found->status == 200) {
                const Json& value = found->body["value"];
                return value.begin().value().get<std::string>();
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no element " + selector + (found ? ": " + found->body.dump() : std::string()));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // A click as the user makes it: the driver scrolls the element into view and refuses it when
    // another element covers it.
    // An element still sliding in or covered by a closing overlay is tried again for a few seconds.
    void click(const std::string& selector, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            std::string element = find(selector);
            auto answer = request("POST", session_path("/element/" + element + "/click"), Json::object(), 15);
            std::string error = answer && answer->status != 200 ? answer->body["value"].value("error", "") : "";
            bool retry = error == "element not interactable" || error == "element click intercepted" ||
                         error == "stale element reference";
            if (!retry || std::chrono::steady_clock::now() > deadline) {
                (void)value_of(answer);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void type(const std::string& selector, const std::string& text) {
        std::string element = find(selector);
        (void)value_of(request("POST", session_path("/element/" + element + "/value"), Json{{"text", text}}, 15));
    }

    void clear(const std::string& selector) {
        std::string element = find(selector);
        (void)value_of(request("POST", session_path("/element/" + element + "/clear"), Json::object(), 15));
    }

    // Presses a key with Ctrl held (and Shift when asked) on whatever has the focus, as real key
    // events through the window.
    void press_ctrl(const std::string& key, bool shift = false) {
        const std::string ctrl = "\uE009", shift_key = "\uE008";
        Json keys = Json::array({{{"type", "keyDown"}, {"value", ctrl}}});
        if (shift)
            keys.push_back({{"type", "keyDown"}, {"value", shift_key}});
        keys.push_back({{"type", "keyDown"}, {"value", key}});
        keys.push_back({{"type", "keyUp"}, {"value", key}});
        if (shift)
            keys.push_back({{"type", "keyUp"}, {"value", shift_key}});
        keys.push_back({{"type", "keyUp"}, {"value", ctrl}});
        Json actions{{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}};
        (void)value_of(request("POST", session_path("/actions"), actions, 15));
        (void)request("DELETE", session_path("/actions"), std::nullopt, 15);
    }

    // Types `text` on whatever has the focus as real key events, one character every `interval`,
    // as a person types. A character is one UTF-8 sequence, so the driver's own keys can be typed
    // too: ENTER is "\uE007".
    static constexpr const char* ENTER = "\uE007";
    void type_at_pace(const std::string& text, std::chrono::milliseconds interval) {
        Json keys = Json::array();
        for (size_t at = 0; at < text.size();) {
            size_t length = 1;
            while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
                ++length;
            const std::string key = text.substr(at, length);
            at += length;
            keys.push_back({{"type", "keyDown"}, {"value", key}});
            keys.push_back({{"type", "keyUp"}, {"value", key}});
            keys.push_back({{"type", "pause"}, {"duration", interval.count()}});
        }
        Json actions{{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}};
        (void)value_of(request("POST", session_path("/actions"), actions, 300));
        (void)request("DELETE", session_path("/actions"), std::nullopt, 15);
    }

    // Runs the mouse's `moves` as real pointer events through the window; `release` lets go of
    // whatever the actions left pressed.
    void pointer(const Json& moves, bool release = true) {
        Json actions{{"actions", Json::array({{{"type", "pointer"}, {"id", "mouse"},
                                              {"parameters", {{"pointerType", "mouse"}}}, {"actions", moves}}})}};
        (void)value_of(request("POST", session_path("/actions"), actions, 15));
        if (release)
            (void)request("DELETE", session_path("/actions"), std::nullopt, 15);
    }

    // Moves the pointer onto the element's centre, as a hand does, and leaves it there.
    void hover(const std::string& selector) {
        std::string element = find(selector);
        Json moves = Json::array({{{"type", "pointerMove"}, {"duration", 100}, {"x", 0}, {"y", 0},
                                   {"origin", {{"element-6066-11e4-a52e-4f735466cecf", element}}}}});
        pointer(moves, /*release=*/false);
    }

    // A click of the left button at (x, y) in the window, as a hand makes it: for what no selector
    // reaches, such as a part inside another element's shadow tree.
    void click_at(int x, int y) {
        Json moves = Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", x}, {"y", y}, {"origin", "viewport"}},
                                  {{"type", "pointerDown"}, {"button", 0}},
                                  {{"type", "pointerUp"}, {"button", 0}}});
        pointer(moves);
    }

    // Two clicks of the left button on the element's centre, `gap` apart, as a hand double-clicks.
    void double_click(const std::string& selector, std::chrono::milliseconds gap) {
        std::string element = find(selector);
        Json moves = Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", 0}, {"y", 0},
                                   {"origin", {{"element-6066-11e4-a52e-4f735466cecf", element}}}},
                                  {{"type", "pointerDown"}, {"button", 0}},
                                  {{"type", "pointerUp"}, {"button", 0}},
                                  {{"type", "pause"}, {"duration", gap.count()}},
                                  {{"type", "pointerDown"}, {"button", 0}},
                                  {{"type", "pointerUp"}, {"button", 0}}});
        pointer(moves);
    }

    // Presses the left button on the element's centre, moves the pointer by (dx, dy) in a few
    // steps, as a hand does, and releases it.
    void drag(const std::string& selector, int dx, int dy, int steps = 5) {
        std::string element = find(selector);
        Json moves = Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", 0}, {"y", 0},
                                   {"origin", {{"element-6066-11e4-a52e-4f735466cecf", element}}}},
                                  {{"type", "pointerDown"}, {"button", 0}}});
        for (int i = 0; i < steps; ++i)
            moves.push_back({{"type", "pointerMove"}, {"duration", 50}, {"origin", "pointer"}, {"x", dx / steps}, {"y", dy / steps}});
        moves.push_back({{"type", "pointerUp"}, {"button", 0}});
        pointer(moves);
    }

    // Polls a script until it returns something other than null or false, and answers that value.
    Json wait_until(const std::string& script, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                    const Json& args = Json::array()) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        Json value;
        while (true) {
            value = execute(script, args);
            if (!value.is_null() && value != false)
                return value;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("timed out waiting for: " + script);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void set_window_size(int width, int height) {
        (void)value_of(request("POST", session_path("/window/rect"), Json{{"width", width}, {"height", height}}, 15));
    }

    // The window's picture as PNG bytes.
    std::string screenshot() {
        Json value = value_of(request("GET", session_path("/screenshot"), std::nullopt, 30));
        return base64_decode(value.get<std::string>());
    }

    void navigate(const std::string& url) {
        (void)value_of(request("POST", session_path("/url"), Json{{"url", url}}, 30));
    }

private:
    std::string session_path(const std::string& rest) const { return "/session/" + m_session + rest; }

    Json value_of(const std::optional<HttpResult>& result) const {
        if (!result)
            throw std::runtime_error("WebDriver did not answer: " + m_last_error);
        if (result->status != 200)
            throw std::runtime_error("WebDriver error " + std::to_string(result->status) + ": " + result->body.dump());
        return result->body.value("value", Json());
    }

    static std::string base64_decode(const std::string& text) {
        static constexpr std::string_view DIGITS =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned buffer = 0;
        int bits = 0;
        for (char c : text) {
            size_t digit = DIGITS.find(c);
            if (digit == std::string_view::npos)
                continue;  // padding and line breaks
            buffer = (buffer << 6) | static_cast<unsigned>(digit);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
            }
        }
        return out;
    }

    static size_t collect(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    std::optional<HttpResult> request(const std::string& method, const std::string& path,
                                      const std::optional<Json>& body, long timeout_seconds) {
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            return std::nullopt;
        std::string url = "http://127.0.0.1:" + std::to_string(m_port) + path;
        std::string response;
        std::string payload = body ? body->dump() : std::string();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
        if (body)
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
        auto began = std::chrono::steady_clock::now();
        CURLcode code = curl_easy_perform(curl);
        // PELMOR_E2E_TRACE=1 lists every request with its time, to find where a test waits.
        if (std::getenv("PELMOR_E2E_TRACE") != nullptr)
            std::fprintf(stderr, "webdriver: %s %s %lld ms\n", method.c_str(), path.c_str(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - began).count()));
        HttpResult result;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK) {
            m_last_error = method + " " + path + ": " + curl_easy_strerror(code);
            return std::nullopt;
        }
        result.body = Json::parse(response, nullptr, false);
        return result;
    }

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_session;
    std::string m_last_error;
};

// The program the driver started: the child of the driver whose executable is PELMOR_APP.
inline pid_t app_pid(pid_t driver, const std::filesystem::path& app) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        std::error_code error;
        if (parent == driver && std::filesystem::equivalent(std::filesystem::read_symlink(entry.path() / "exe", error), app, error))
            return pid;
    }
    return -1;
}

// True once the process has ended (gone, or a zombie waiting for its parent).
inline bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    return !stat || line.find(") Z ") != std::string::npos;
}


}  // namespace pelmor::testing
