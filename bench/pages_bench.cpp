// The list pages at size, in the real window against the local test chain. One database per
// size N (100, 1,000 and 5,000 by bench/pages.sh): a box of N watch-only wallets, 5 token
// accounts a wallet, N / 5 listed mints on chain and a transaction log of 20 N rows. The window logs in and the user chooses, in turn, the wallets of
// the box, the token accounts of its first wallet, the mints, the topology, the transactions
// table and the transactions analytics, each chosen once the page before showed its first
// content and was looked at for a moment.
//
// For each page: the time from choosing it (the page's route changes as a menu entry changes it)
// to the end of the first frame that shows its first content inside the window (a card, a graph
// node, a table row), and the longest time between two frames from the choice until a moment
// after that content (the longest stretch in which the window answered no input). The topology is
// chosen once more at the end of a pass: a later visit lays the arrangement the first one stored
// over the records read again.
//
// Memory: the private memory of the window's web process (its written pages and the pages of
// files outside the platform's, as bench/shell_startup.sh counts it), a few seconds after the
// first pass over the pages and after the last of PAGES_BENCH_PASSES passes (10 by default; only
// the first pass's times are printed): what the pages keep from visit to visit.
//
//   pelmor_pages_bench APP INVOKE [WALLETS...]  the application (a build with WebDriver
//                                               automation) and the command driver; "large"
//                                               among the sizes adds the long lists below
//   ... --also OTHER_APP LABEL                   also measures another build first, on a copy of
//                                               the same records, as "BENCH LABEL_page_..."
//   ... --before OLD_APP OLD_INVOKE one_account  instead of the pages, what one account of a wallet
//                                               of 50,000 costs, beside another build (the code as
//                                               it was): see `measure_one_account`
//                                               (bench/one_account.sh)
//   ... --analytics-floor URL MINIBROWSER        instead of the pages, the analytics page beside
//                                               its floor, first and later visits (see
//                                               `compare_analytics`; bench/analytics.sh;
//                                               ANALYTICS_BENCH_VISITS later visits, default 10)
//
// The long lists ("large"): one wallet with 50,000 token accounts and a mint list of 10,000 mints
// on chain, for the token accounts page of that wallet, the mints page and the topology (first
// and later visit). On the mints page and on the accounts page the list is then scrolled from
// top to bottom a window a frame, and the web process's private memory before and after is
// printed (what a scroll keeps of the rows it passed); on the accounts page the scroll bar is
// also dragged from the top to the end in a second, and the time from the drag's start to the
// first frame showing cards at the end is printed.
//
// PAGES_BENCH_PAGES="wallets mints" measures only the pages named (the names of the figures).
//
// Prints "BENCH page_<page>_<N>_wallets <ms> ms" and "..._longest_stall <ms> ms" lines,
// "BENCH page_topology_<N>_wallets_later_visit", "BENCH memory_web_private_<N>_wallets_after_1_pass
// <MiB> MiB" and "..._after_<passes>_passes", "BENCH page_<page>_<N>_wallets_later_visits <ms> ms",
// "..._later_visits_longest_stall <ms> ms" and "..._later_visits_stalls_over_100ms <k> of <n>" (the
// visits of the passes after the first: medians, and the stalls the user notices) (and "BENCH page_token_accounts_50000_accounts",
// "BENCH page_mints_10000_mints", "BENCH page_topology_50000_accounts[_later_visit]",
// "BENCH page_token_accounts_50000_accounts_drag_to_end", "BENCH
// memory_web_private_<before|after>_scroll_<50000_accounts|10000_mints>" for the long lists). Runs on
// the virtual X server it is started under; the clusters point at the local test chain
// (PELMOR_TEST_CHAIN_URL, else a chain of its own), everything else at a closed loopback port.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "invoke_driver.h"
#include "page_helpers.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"
#include "test_chain.h"
#include "testing/keys.h"
#include "webdriver.h"

namespace {

using namespace pelmor;
using namespace pelmor::testing;
using namespace std::chrono_literals;

constexpr const char* PASSWORD = "Bench-Pa55!";
constexpr const char* BOX_TITLE = "Bench";
constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 800;
constexpr size_t ACCOUNTS_PER_WALLET = 5;
constexpr size_t WALLETS_PER_MINT = 5;
constexpr size_t LOG_ROWS_PER_WALLET = 20;
constexpr uint64_t MINT_RENT = 1'461'600;
constexpr size_t LARGE_ACCOUNTS = 50'000;
constexpr size_t LARGE_MINTS = 10'000;
// Of the large wallet's accounts, those beyond this many hold mints of no list (the "ATA" filter).
constexpr size_t LARGE_LISTED_ACCOUNTS = 40'000;
// How long the user looks at a page before choosing the next; stalls are counted until then.
constexpr auto DWELL = 1500ms;
// A page that shows nothing by then is reported at this bound.
constexpr auto PAGE_TIMEOUT = 180s;
// How long the window is left alone before its memory is read, so that what the last page
// dropped has been collected.
constexpr auto MEMORY_SETTLE = 5s;
constexpr int DEFAULT_PASSES = 10;
// How long the drag of the scroll bar from the top to the end takes.
constexpr int DRAG_MS = 1000;

struct Page {
    const char* name;
    std::string path;
    // Which of FIRST_CONTENT's tests shows the page's first content.
    const char* shown;
};

// What shows each page's first content: a card, a graph node or a table row inside the window.
// Scripts given to the page are evaluated by WebDriver, never by the page (its content policy
// refuses that), so every test is written out in the probe.
constexpr const char* FIRST_CONTENT = R"JS(
const inside = (e) => {
  const r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
};
const analytics = () => {
  // A viewer lent again holds the table it drew last, out of sight until its next one is drawn.
  const viewer = document.querySelector('perspective-viewer');
  if (viewer === null || !inside(viewer)) return false;
  // The datagrid draws its table inside the viewer's shadow trees.
  let found = false;
  const walk = (root) => root.querySelectorAll('*').forEach((e) => {
    if (found) return;
    if ((e.tagName === 'TABLE' || e.tagName === 'REGULAR-TABLE') && /SOL/.test(e.innerText)) found = true;
    if (e.shadowRoot) walk(e.shadowRoot);
  });
  walk(viewer.shadowRoot || viewer);
  if (!found) walk(viewer);
  return found;
};
const first = (selector) => { const e = document.querySelector(selector); return e !== null && inside(e); };
const FIRST_CONTENT = {
  card: () => first('article[aria-label]'),
  node: () => first('.react-flow__node'),
  row: () => { const e = document.querySelector('.ag-row[row-index="0"]'); return e !== null && e.textContent.trim() !== '' && inside(e); },
  balance: () => { const e = document.querySelector('[data-testid=token-balance]'); return e !== null && /[0-9]/.test(e.textContent) && inside(e); },
  analytics,
};
)JS";

// Starts the frame probe and chooses the page: the route changes as the app's own links change
// it. The probe looks for the content at every frame; a frame that shows it ends the time to
// content at the end of its drawing, and the probe then keeps counting the gaps between frames
// for the dwell.
constexpr const char* CHOOSE_PAGE = R"JS(
const [path, kind, dwellMs] = arguments;
const shown = FIRST_CONTENT[kind];
const probe = { start: performance.now(), content: null, stall: 0, done: false, gaps: [] };
window.__pageProbe = probe;
let last = probe.start;
const frame = (now) => {
  const t = performance.now();
  probe.stall = Math.max(probe.stall, t - last);
  if (t - last > 50) probe.gaps.push([Math.round(last - probe.start), Math.round(t - last)]);
  last = t;
  if (probe.content === null) {
    let seen = false;
    try { seen = shown(); } catch (e) { seen = false; }
    if (seen) {
      // The frame that draws the content is painted after this callback.
      setTimeout(() => {
        probe.content = performance.now() - probe.start;
        probe.contentAt = performance.now();
      }, 0);
    }
  } else if (performance.now() - probe.contentAt >= dwellMs) {
    probe.done = true;
    return;
  }
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
history.pushState(null, '', path);
dispatchEvent(new PopStateEvent('popstate', { state: null }));
return null;
)JS";

struct Figures {
    double content_ms = 0;
    double stall_ms = 0;
    bool timed_out = false;
};

// A script call that a blocked page does not answer in time is asked again.
Json poll(WebDriver& driver, const std::string& script, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            Json value = driver.execute(script);
            if (!value.is_null() && value != false)
                return value;
        } catch (const std::runtime_error&) {
            // The page's thread was busy for the whole request.
        }
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

// With PAGES_BENCH_PROFILE set, the gaps between frames after each choice (when, and how long)
// are written to standard error, to tell a page's waits from its work.
constexpr const char* PROFILE_READ = "return window.__pageProbe.gaps;";
// ... and the page's own performance marks and measures taken after the choice (name, start,
// duration), for timings put into the page while looking for where its time goes.
constexpr const char* MEASURES_READ = R"JS(
const since = window.__pageProbe.start;
return performance.getEntries().filter((m) => m.entryType === 'mark' || m.entryType === 'measure').filter((m) => m.startTime >= since)
  .map((m) => [m.name, Math.round(m.startTime - since), Math.round(m.duration * 10) / 10]);
)JS";

Figures measure_page(WebDriver& driver, const Page& page) {
    const auto deadline = std::chrono::steady_clock::now() + PAGE_TIMEOUT;
    const bool profile = std::getenv("PAGES_BENCH_PROFILE") != nullptr;
    driver.execute(std::string(FIRST_CONTENT) + CHOOSE_PAGE, Json::array({page.path, page.shown, std::chrono::milliseconds(DWELL).count()}));
    const Json probe = poll(driver, "const p = window.__pageProbe; return p && p.done ? p : null;", deadline);
    Figures figures;
    if (probe.is_null()) {
        figures.timed_out = true;
        figures.content_ms = std::chrono::duration<double, std::milli>(PAGE_TIMEOUT).count();
        const Json partial = poll(driver, "return window.__pageProbe || null;", std::chrono::steady_clock::now() + 60s);
        figures.stall_ms = partial.is_null() ? figures.content_ms : partial["stall"].get<double>();
        return figures;
    }
    figures.content_ms = probe["content"].get<double>();
    figures.stall_ms = probe["stall"].get<double>();
    if (profile) {
        std::fprintf(stderr, "profile %s: content %.0f ms, frame gaps [at, ms] %s\n", page.name, figures.content_ms,
                     driver.execute(PROFILE_READ).dump().c_str());
        const Json measures = driver.execute(MEASURES_READ);
        if (!measures.empty())
            std::fprintf(stderr, "profile %s: measures [name, at, ms] %s\n", page.name, measures.dump().c_str());
    }
    return figures;
}

// ---- the web process's memory ------------------------------------------------------------------

// The processes below `root`, found through their parents.
std::vector<pid_t> descendants(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold blanks and brackets; the fields follow its last ")".
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, ppid] : parent)
            if (ppid == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// The private memory of the web process started under `root`, in MiB: its written pages and the
// clean pages of files outside the platform's (the clean pages of shared libraries and of what lies
// under /usr and /lib count as private only while no other process maps them, as
// bench/shell_startup.sh explains). Negative when there is no web process.
double web_private_mib(pid_t root) {
    for (pid_t pid : descendants(root)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (!name.starts_with("WebKitWebProces"))
            continue;
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::string line;
        bool platform = false;
        long kib = 0;
        while (std::getline(smaps, line)) {
            std::istringstream fields(line);
            std::string first;
            fields >> first;
            if (!first.empty() && first.back() != ':') {
                // A mapping's header: range, permissions, offset, device, inode, path.
                std::string skip, path;
                fields >> skip >> skip >> skip >> skip >> path;
                const bool library = path.find(".so") != std::string::npos &&
                                     (path.ends_with(".so") || path.find(".so.") != std::string::npos);
                platform = path.starts_with("/usr/") || path.starts_with("/lib/") || library;
            } else if (first == "Private_Dirty:" || (first == "Private_Clean:" && !platform)) {
                long value = 0;
                fields >> value;
                kib += value;
            }
        }
        return static_cast<double>(kib) / 1024.0;
    }
    return -1;
}

double settled_web_private_mib(const WebDriver& driver) {
    std::this_thread::sleep_for(MEMORY_SETTLE);
    return web_private_mib(driver.pid());
}

// ---- scrolling a long list ---------------------------------------------------------------------

// The element that scrolls the page's grid of cards (the window's own scroller when no element
// between scrolls), as the grid finds it.
constexpr const char* SCROLLER = R"JS(
const scrollerOf = () => {
  const card = document.querySelector('article[aria-label]');
  for (let e = card && card.parentElement; e; e = e.parentElement) {
    const y = getComputedStyle(e).overflowY;
    if (y === 'auto' || y === 'scroll' || y === 'overlay') return e;
  }
  return document.scrollingElement;
};
// A card of the list inside the window.
const cardInView = () => [...document.querySelectorAll('article[aria-label]')].some((e) => {
  const r = e.getBoundingClientRect();
  return r.height > 0 && r.bottom > 0 && r.top < innerHeight;
});
)JS";

// Drags the list from the top to its end in `ms` (a position a frame, as a drag of the scroll bar
// gives), then waits for a frame that shows cards there: done once one has been drawn.
constexpr const char* DRAG_TO_END = R"JS(
const [ms] = arguments;
const scroller = scrollerOf();
scroller.scrollTop = 0;
const probe = { start: performance.now(), shown: null, end: 0 };
window.__dragProbe = probe;
const frame = () => {
  const t = performance.now() - probe.start;
  const end = scroller.scrollHeight - scroller.clientHeight;
  if (t < ms) {
    scroller.scrollTop = Math.round(end * t / ms);
    requestAnimationFrame(frame);
    return;
  }
  scroller.scrollTop = end;
  probe.end = end;
  if (cardInView()) {
    setTimeout(() => { probe.shown = performance.now() - probe.start; }, 0);
    return;
  }
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
return null;
)JS";

// Scrolls the list from the top to its end a window a frame, waiting at the end for a frame
// that shows cards; done once one has been drawn.
constexpr const char* SCROLL_THROUGH = R"JS(
const scroller = scrollerOf();
scroller.scrollTop = 0;
const probe = { done: false };
window.__scrollProbe = probe;
const frame = () => {
  const end = scroller.scrollHeight - scroller.clientHeight;
  if (scroller.scrollTop < end) {
    scroller.scrollTop = Math.min(end, scroller.scrollTop + scroller.clientHeight);
    requestAnimationFrame(frame);
  } else if (cardInView()) {
    setTimeout(() => { probe.done = true; }, 0);
  } else {
    requestAnimationFrame(frame);
  }
};
requestAnimationFrame(frame);
return null;
)JS";

// Milliseconds from the start of a drag of the scroll bar to the end of the list until the first
// frame that shows cards there, or the time-out.
double drag_to_end(WebDriver& driver) {
    driver.execute(std::string(SCROLLER) + DRAG_TO_END, Json::array({DRAG_MS}));
    const Json shown = poll(driver, "const p = window.__dragProbe; return p && p.shown !== null ? p.shown : null;",
                            std::chrono::steady_clock::now() + PAGE_TIMEOUT);
    return shown.is_null() ? std::chrono::duration<double, std::milli>(PAGE_TIMEOUT).count() : shown.get<double>();
}

// Scrolls the list through and answers whether it reached the end in time.
bool scroll_through(WebDriver& driver) {
    driver.execute(std::string(SCROLLER) + SCROLL_THROUGH);
    return !poll(driver, "const p = window.__scrollProbe; return p && p.done;", std::chrono::steady_clock::now() + 600s).is_null();
}

// ---- the records -------------------------------------------------------------------------------

std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= bytes[i + 2];
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? ALPHABET[n & 63] : '=';
    }
    return out;
}

void put_u64(std::vector<uint8_t>& data, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_key(std::vector<uint8_t>& data, size_t at, const solana::Pubkey& key) {
    const auto& bytes = key.bytes;
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

// The token program's mint layout: authority option and key, supply, decimals, initialised.
void set_mint_account(const std::string& url, const solana::Pubkey& mint, const solana::Pubkey& authority, uint8_t decimals) {
    std::vector<uint8_t> data(82, 0);
    data[0] = 1;
    put_key(data, 4, authority);
    put_u64(data, 36, 1'000'000'000'000);
    data[44] = decimals;
    data[45] = 1;
    test_chain::control(url, "pelmor_setAccount",
                        Json::array({mint.to_base58(), {{"lamports", MINT_RENT}, {"data", base64(data)},
                                                        {"owner", solana::spl_token_program_id().to_base58()}}}));
}

Json command(const std::string& name, Json args = Json::object()) { return Json{{"cmd", name}, {"args", std::move(args)}}; }

// Runs the commands after an unseal; every answer must be ok.
std::vector<nlohmann::ordered_json> invoke_all(const std::filesystem::path& data, const std::string& url,
                                               const std::vector<Json>& commands) {
    std::vector<std::string> lines{command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}}).dump()};
    for (const Json& c : commands)
        lines.push_back(c.dump());
    InvokeRun run = run_pelmor_invoke(lines, "PELMOR_DATA_DIR='" + data.string() + "' PELMOR_RPC_DEVNET='" + url + "'");
    std::vector<nlohmann::ordered_json> answers;
    for (const auto& line : run.lines) {
        if (line.contains("event"))
            continue;
        if (!line.contains("ok"))
            throw std::runtime_error("a seeding command failed: " + line.dump());
        answers.push_back(line["ok"]);
    }
    if (answers.size() != lines.size())
        throw std::runtime_error("the command driver answered " + std::to_string(answers.size()) + " of " +
                                 std::to_string(lines.size()) + " commands");
    answers.erase(answers.begin());
    return answers;
}

struct Records {
    std::string box_id;
    std::string first_wallet_id;
    std::string first_wallet_title;
};

std::string wallet_title(size_t i) {
    char title[32];
    std::snprintf(title, sizeof title, "Wallet %05zu", i + 1);
    return title;
}

// A new encrypted database in DATA whose devnet endpoint is URL, named in DATA's store.json; gives
// the database file.
std::filesystem::path create_database(const std::filesystem::path& data, const std::string& url) {
    std::filesystem::create_directories(data);
    const std::filesystem::path db = data / "pelmor.db";
    std::ofstream(data / "store.json") << Json{{"db_path", db.string()}}.dump();
    const Json init = command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}});
    InvokeRun run = run_pelmor_invoke({init.dump()}, "PELMOR_DATA_DIR='" + data.string() + "' PELMOR_RPC_DEVNET='" + url + "'");
    if (run.lines.empty() || !run.lines.back().contains("ok"))
        throw std::runtime_error("the database was not created");
    return db;
}

// The encrypted file DB opened for writing rows directly, inside a transaction the caller commits.
std::unique_ptr<sqlite::Connection> begin_rows(const std::filesystem::path& db) {
    const std::string key(PASSWORD);
    auto connection = sqlite::Connection::open_encrypted(
        db, sqlite::Connection::OpenMode::ReadWriteExisting,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    if (!connection)
        throw std::runtime_error("the database did not open for the rows");
    std::unique_ptr<sqlite::Connection> rows = std::move(connection.value());
    if (!rows->execute("BEGIN"))
        throw std::runtime_error("no transaction for the rows");
    return rows;
}

Records seed(const std::filesystem::path& data, const std::string& url, size_t wallets) {
    const std::filesystem::path db = create_database(data, url);

    Records records;
    records.box_id = invoke_all(data, url, {command("wallet_box_create", {{"title", BOX_TITLE}, {"description", ""}})})[0]["id"];

    const solana::Keypair authority = solana::Keypair::generate();
    const size_t mint_count = std::max<size_t>(1, wallets / WALLETS_PER_MINT);
    std::vector<solana::Pubkey> mints;
    std::vector<Json> mint_commands;
    for (size_t i = 0; i < mint_count; ++i) {
        const solana::Pubkey mint = solana::Keypair::generate().pubkey();
        const uint8_t decimals = static_cast<uint8_t>(i % 10);
        set_mint_account(url, mint, authority.pubkey(), decimals);
        char symbol[32];
        std::snprintf(symbol, sizeof symbol, "BN%04zu", i + 1);
        mint_commands.push_back(command("mint_create", {{"symbol", symbol}, {"address", mint.to_base58()}, {"decimals", decimals}}));
        mints.push_back(mint);
    }
    invoke_all(data, url, mint_commands);

    std::vector<Json> wallet_commands;
    for (size_t i = 0; i < wallets; ++i)
        wallet_commands.push_back(command("wallet_create_watch_only", {{"boxId", records.box_id},
                                                                         {"title", wallet_title(i)},
                                                                         {"description", "Kept for the bench"},
                                                                         {"publicKey", solana::Keypair::generate().pubkey().to_base58()}}));
    invoke_all(data, url, wallet_commands);
    const auto listed = invoke_all(data, url, {command("wallet_list_for_box", {{"boxId", records.box_id}})})[0];
    std::vector<std::pair<std::string, std::string>> owners;  // id, public key
    for (const auto& wallet : listed) {
        owners.emplace_back(wallet["id"], wallet["public_key"]);
        if (wallet["title"] == wallet_title(0)) {
            records.first_wallet_id = wallet["id"];
            records.first_wallet_title = wallet["title"];
        }
    }

    // The token accounts and the transaction log are rows the back end writes from the chain
    // (a synchronization, a transfer); they are made here in the encrypted file itself. A chain
    // holding thousands of token accounts answers each owner's listing by scanning them all,
    // which made the synchronization of a thousand wallets take most of an hour.
    const std::unique_ptr<sqlite::Connection> connection = begin_rows(db);
    sqlite::Connection& rows = *connection;
    size_t serial = 0;
    for (const auto& [wallet_id, public_key] : owners) {
        for (size_t a = 0; a < ACCOUNTS_PER_WALLET; ++a, ++serial) {
            const size_t mint = serial % mints.size();
            auto added = rows.execute(
                "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, is_frozen, "
                "origin) VALUES (?1, ?2, ?3, ?4, 'classic', ?5, ?6, 0, 'transfer-sync')",
                {"bench-" + std::to_string(serial), wallet_id, solana::Keypair::generate().pubkey().to_base58(),
                 mints[mint].to_base58(), static_cast<int64_t>(1000 * (a + 1)), static_cast<int64_t>(mint % 10)});
            if (!added)
                throw std::runtime_error("a token account row was not written");
        }
    }
    auto written = rows.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO transactions (tx_id, watched_address, mint, symbol, network, direction, status, amount, "
        "network_fee, provider_fee, native_fee_symbol, token_decimals, from_address, to_address, timestamp, internal, "
        "cluster) SELECT 'bench-' || i, ?2, 'So11111111111111111111111111111111111111112', "
        "CASE i % 3 WHEN 0 THEN 'BN0001' ELSE 'SOL' END, 'solana', CASE i % 2 WHEN 0 THEN 'out' ELSE 'in' END, "
        "'success', i * 1000, 5000, 0, 'SOL', 9, ?2, ?3, 1700000000 + i * 60, 0, 'devnet' FROM n",
        {static_cast<int64_t>(wallets * LOG_ROWS_PER_WALLET), owners.front().second, owners.back().second});
    if (!written || !rows.execute("COMMIT"))
        throw std::runtime_error("the log rows were not written");
    return records;
}

// One box of one wallet holding LARGE_ACCOUNTS token accounts, and LARGE_MINTS listed mints on
// chain; the rows are written into the encrypted file as `seed` writes its token accounts.
Records seed_large(const std::filesystem::path& data, const std::string& url) {
    const std::filesystem::path db = create_database(data, url);

    Records records;
    const auto made = invoke_all(data, url,
                                 {command("wallet_box_create", {{"title", BOX_TITLE}, {"description", ""}})});
    records.box_id = made[0]["id"];
    invoke_all(data, url, {command("wallet_create_watch_only", {{"boxId", records.box_id},
                                                                {"title", wallet_title(0)},
                                                                {"description", "Kept for the bench"},
                                                                {"publicKey", solana::Keypair::generate().pubkey().to_base58()}})});
    const auto listed = invoke_all(data, url, {command("wallet_list_for_box", {{"boxId", records.box_id}})})[0];
    records.first_wallet_id = listed[0]["id"];
    records.first_wallet_title = listed[0]["title"];

    const solana::Keypair authority = solana::Keypair::generate();
    std::vector<solana::Pubkey> mints;
    for (size_t i = 0; i < LARGE_MINTS; ++i) {
        mints.push_back(solana::Keypair::generate().pubkey());
        set_mint_account(url, mints.back(), authority.pubkey(), static_cast<uint8_t>(i % 10));
    }

    const std::unique_ptr<sqlite::Connection> connection = begin_rows(db);
    sqlite::Connection& rows = *connection;
    for (size_t i = 0; i < LARGE_MINTS; ++i) {
        char symbol[32];
        std::snprintf(symbol, sizeof symbol, "BL%05zu", i + 1);
        if (!rows.execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?3, ?4)",
                          {"bench-mint-" + std::to_string(i), std::string(symbol), mints[i].to_base58(),
                           static_cast<int64_t>(i % 10)}))
            throw std::runtime_error("a mint row was not written");
    }
    for (size_t a = 0; a < LARGE_ACCOUNTS; ++a) {
        const std::string mint = a < LARGE_LISTED_ACCOUNTS ? mints[a % LARGE_MINTS].to_base58()
                                                           : solana::Keypair::generate().pubkey().to_base58();
        if (!rows.execute("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, "
                          "is_frozen, origin) VALUES (?1, ?2, ?3, ?4, 'classic', ?5, ?6, 0, 'transfer-sync')",
                          {"bench-" + std::to_string(a), records.first_wallet_id,
                           solana::Keypair::generate().pubkey().to_base58(), mint, static_cast<int64_t>(1000 * (a % 7 + 1)),
                           static_cast<int64_t>(a % 10)}))
            throw std::runtime_error("a token account row was not written");
    }
    if (!rows.execute("COMMIT"))
        throw std::runtime_error("the rows were not committed");
    return records;
}

std::string encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

struct App {
    std::string path;
    std::string label;  // "" for the application under test, else a prefix of its figures
};

std::string accounts_path(const Records& records) {
    return "/boxes/" + encode(records.box_id) + "/wallets/" + encode(records.first_wallet_id) +
           "/accounts?title=" + encode(records.first_wallet_title);
}

// The pages of a database of `wallets` wallets, each with the name of its figures: one pass.
std::vector<std::pair<Page, std::string>> wallet_pages(const Records& records, size_t wallets) {
    const std::string size = std::to_string(wallets) + "_wallets";
    return {
        {{"wallets", "/boxes/" + encode(records.box_id) + "/wallets?title=" + encode(BOX_TITLE), "card"}, "wallets_" + size},
        {{"token_accounts", accounts_path(records), "card"}, "token_accounts_" + size},
        {{"mints", "/mints", "card"}, "mints_" + size},
        {{"topology", "/topology", "node"}, "topology_" + size},
        {{"reports_table", "/reports/transactions/ag", "row"}, "reports_table_" + size},
        {{"analytics", "/reports/transactions/perspective", "analytics"}, "analytics_" + size},
        {{"topology", "/topology", "node"}, "topology_" + size + "_later_visit"},
    };
}

bool page_wanted(const Page& page) {
    const char* only = std::getenv("PAGES_BENCH_PAGES");
    return only == nullptr || (" " + std::string(only) + " ").find(" " + std::string(page.name) + " ") != std::string::npos;
}

void print_figure(const App& app, const std::string& name, double value, const char* unit) {
    std::printf("BENCH %s%s %.0f %s\n", app.label.c_str(), name.c_str(), value, unit);
    std::fflush(stdout);
}

// Chooses the page and prints its figures as "BENCH <label>page_<name>" when `printed`; answers
// them. A page already shown (the pages between left out by PAGES_BENCH_PAGES) is left for the
// home page first, so that it is visited again.
Figures visit(WebDriver& driver, const App& app, const Page& page, const std::string& name, bool printed = true) {
    if (driver.execute("return location.pathname + location.search;") == page.path) {
        driver.execute("history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate', { state: null })); return null;");
        std::this_thread::sleep_for(DWELL);
    }
    const Figures figures = measure_page(driver, page);
    if (figures.timed_out)
        std::fprintf(stderr, "pages: %s showed nothing within %lld s\n", name.c_str(), static_cast<long long>(PAGE_TIMEOUT.count()));
    if (printed) {
        print_figure(app, "page_" + name, figures.content_ms, "ms");
        print_figure(app, "page_" + name + "_longest_stall", figures.stall_ms, "ms");
    }
    return figures;
}

// Starts the window of `app` over the data folder `data` and logs in.
void log_in(WebDriver& driver, const App& app, const std::filesystem::path& data, const std::string& url) {
    page::set_program_environment(data);
    ::setenv("PELMOR_RPC_DEVNET", url.c_str(), 1);
    driver.start(app.path);
    page::wait_for_page(driver);
    driver.set_window_size(WINDOW_WIDTH, WINDOW_HEIGHT);
    page::wait_for_text(driver, "Login", 30s);
    page::paste(driver, "//form//input[@type='password']", PASSWORD);
    driver.click(page::button("Login"));
    driver.find(page::button("Logout"), 60s);
    std::this_thread::sleep_for(2s);
}

// A stall at least this long is one the user notices as the window not answering.
constexpr double NOTICED_STALL_MS = 100;

// The visits of one page after the first pass, when every other page has been visited before
// them: the medians of their times and longest stalls, and how many of those stalls were
// noticed, as "BENCH <label>page_<name>_later_visits", "..._later_visits_longest_stall" and
// "..._later_visits_stalls_over_100ms"; every visit goes to standard error.
void print_later_visits(const App& app, const std::string& name, const std::vector<Figures>& visits) {
    if (visits.empty())
        return;
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    std::vector<double> content;
    std::vector<double> stall;
    std::string listed;
    for (const Figures& f : visits) {
        content.push_back(f.content_ms);
        stall.push_back(f.stall_ms);
        listed += " " + std::to_string(std::lround(f.content_ms)) + " (" + std::to_string(std::lround(f.stall_ms)) + ")";
    }
    const auto noticed = std::count_if(stall.begin(), stall.end(), [](double ms) { return ms > NOTICED_STALL_MS; });
    print_figure(app, "page_" + name + "_later_visits", middle(content), "ms");
    print_figure(app, "page_" + name + "_later_visits_longest_stall", middle(stall), "ms");
    std::printf("BENCH %spage_%s_later_visits_stalls_over_100ms %ld of %zu\n", app.label.c_str(), name.c_str(),
                static_cast<long>(noticed), visits.size());
    std::fflush(stdout);
    std::fprintf(stderr, "pages: %spage_%s, later visits in ms (longest stall):%s\n", app.label.c_str(), name.c_str(),
                 listed.c_str());
}

int passes() {
    const char* text = std::getenv("PAGES_BENCH_PASSES");
    return text == nullptr ? DEFAULT_PASSES : std::max(1, std::atoi(text));
}

// Logs in and chooses every page in turn, pass after pass, printing the times of the first pass
// and the web process's memory after the first and the last.
void measure_wallet_pages(const App& app, const std::filesystem::path& data, const std::string& url, const Records& records,
                          size_t wallets) {
    WebDriver driver;
    log_in(driver, app, data, url);
    const auto pages = wallet_pages(records, wallets);
    const std::string memory = "memory_web_private_" + std::to_string(wallets) + "_wallets_after_";
    const int total = passes();
    // Each page's visits after the first pass, by the name of its figures.
    std::vector<std::pair<std::string, std::vector<Figures>>> later;
    for (const auto& [page, name] : pages)
        if (page_wanted(page) && !name.ends_with("_later_visit"))
            later.emplace_back(name, std::vector<Figures>{});
    for (int pass = 1; pass <= total; ++pass) {
        for (const auto& [page, name] : pages) {
            if (!page_wanted(page))
                continue;
            const Figures figures = visit(driver, app, page, name, /*printed=*/pass == 1);
            for (auto& [later_name, visits] : later)
                if (pass > 1 && later_name == name)
                    visits.push_back(figures);
        }
        if (pass == 1 || pass == total)
            print_figure(app, memory + (pass == 1 ? "1_pass" : std::to_string(pass) + "_passes"), settled_web_private_mib(driver), "MiB");
    }
    for (const auto& [name, visits] : later)
        print_later_visits(app, name, visits);
}

// The long lists: the pages of the wallet of 50,000 accounts and of the 10,000 mints, a scroll
// through each list with the memory before and after it, a drag to the end of the accounts, and
// the topology of that wallet, first and later visit.
void measure_long_lists(const App& app, const std::filesystem::path& data, const std::string& url, const Records& records) {
    WebDriver driver;
    log_in(driver, app, data, url);
    const std::string accounts = std::to_string(LARGE_ACCOUNTS) + "_accounts";
    const std::string mints = std::to_string(LARGE_MINTS) + "_mints";
    const Page accounts_page{"token_accounts", accounts_path(records), "card"};
    const Page mints_page{"mints", "/mints", "card"};
    const Page topology_page{"topology", "/topology", "node"};
    // The list on screen is scrolled through, its memory read before and after.
    auto scroll_memory = [&](const std::string& list) {
        const double before = settled_web_private_mib(driver);
        if (!scroll_through(driver))
            std::fprintf(stderr, "pages: the scroll through %s did not reach its end\n", list.c_str());
        print_figure(app, "memory_web_private_before_scroll_" + list, before, "MiB");
        print_figure(app, "memory_web_private_after_scroll_" + list, settled_web_private_mib(driver), "MiB");
    };
    if (page_wanted(accounts_page))
        visit(driver, app, accounts_page, "token_accounts_" + accounts);
    if (page_wanted(mints_page)) {
        visit(driver, app, mints_page, "mints_" + mints);
        scroll_memory(mints);
    }
    if (page_wanted(topology_page))
        visit(driver, app, topology_page, "topology_" + accounts);
    if (page_wanted(accounts_page)) {
        visit(driver, app, accounts_page, "token_accounts_" + accounts, /*printed=*/false);
        print_figure(app, "page_token_accounts_" + accounts + "_drag_to_end", drag_to_end(driver), "ms");
        scroll_memory(accounts);
    }
    if (page_wanted(topology_page))
        visit(driver, app, topology_page, "topology_" + accounts + "_later_visit");
}

// How long the slowed node takes to answer each request (PAGES_BENCH_SLOW_NODE_MS, else this).
constexpr auto SLOW_NODE_DELAY = 100ms;

std::chrono::milliseconds slow_node_delay() {
    const char* text = std::getenv("PAGES_BENCH_SLOW_NODE_MS");
    return text == nullptr ? SLOW_NODE_DELAY : std::chrono::milliseconds(std::max(0, std::atoi(text)));
}

// The topology of the wallet of 50,000 accounts beside its 10,000 listed mints, first and later
// visit, on records no visit has arranged yet, with the node answering every request only after
// `slow_node_delay()`: the page must not wait for what only the node knows.
void measure_with_slow_node(const App& app, const std::filesystem::path& data, const std::string& url) {
    const Page topology_page{"topology", "/topology", "node"};
    if (!page_wanted(topology_page))
        return;
    const auto delay = slow_node_delay();
    test_chain::set_delay(url, delay);
    try {
        WebDriver driver;
        log_in(driver, app, data, url);
        const std::string name = "topology_" + std::to_string(LARGE_ACCOUNTS) + "_accounts_node_" +
                                 std::to_string(delay.count()) + "ms";
        visit(driver, app, topology_page, name);
        visit(driver, app, topology_page, name + "_later_visit");
    } catch (...) {
        test_chain::set_delay(url, 0ms);
        throw;
    }
    test_chain::set_delay(url, 0ms);
}

// ---- what one account costs, beside the program as it was -------------------------------------

// The wallet of ONE_ACCOUNT_ACCOUNTS token accounts held on chain (the listing a synchronization
// reads is ~26 MB), beside ONE_ACCOUNT_MINTS listed mints on chain; a second wallet of the database
// receives a transfer from it. What the user asks for one account, measured for the program under
// test and for the build given with --before (the code as it was), each on a copy of the same
// records, and printed side by side:
//   - the requests of a visit of the wallet's token accounts page (`sync_wallet_accounts`) at
//     ONE_ACCOUNT_MINTS listed mints, its time, and how many rows it wrote (none changed);
//   - a token transfer of one unit from that wallet with the node at 100 ms a request: the time
//     from the command to its answer, and the requests;
//   - the transfer page's token tab opened on one of the wallet's accounts (its link from the
//     accounts page): time to its balance line on screen, and the longest stall;
//   - the mints page with the node at 3 s a request: time to its first card, and the longest stall.
constexpr size_t ONE_ACCOUNT_ACCOUNTS = 50'000;
constexpr size_t ONE_ACCOUNT_MINTS = 10'000;
constexpr uint64_t TOKEN_ACCOUNT_RENT = 2'039'280;
constexpr auto TRANSFER_NODE_DELAY = 100ms;
constexpr auto MINTS_NODE_DELAY = 3000ms;
// Set-up calls the chain takes in one HTTP request.
constexpr size_t CONTROLS_PER_REQUEST = 500;

struct Build {
    std::string app;
    std::string invoke;
};

struct OneAccountRecords {
    std::string sender_id;
    std::string recipient_key;
    std::string source;  // the sender's account the transfer debits
    std::string source_mint;
    int source_decimals = 0;
};

// Runs set-up calls of the chain's (pelmor_setAccount, ...) CONTROLS_PER_REQUEST a request.
void control_all(const std::string& url, const std::vector<solana::BatchCall>& calls) {
    const solana::RpcClient client = test_chain::client(url);
    for (size_t start = 0; start < calls.size(); start += CONTROLS_PER_REQUEST) {
        const std::span<const solana::BatchCall> part(calls.data() + start, std::min(CONTROLS_PER_REQUEST, calls.size() - start));
        auto answers = client.request_batch(part, solana::AnswerBound{64 << 20, 256 << 20});
        if (!answers)
            throw std::runtime_error("the chain refused the set-up: " + answers.error().message);
    }
}

solana::BatchCall set_account_call(const solana::Pubkey& address, uint64_t lamports, const std::vector<uint8_t>& data,
                                   const solana::Pubkey& owner) {
    return {"pelmor_setAccount",
            Json::array({address.to_base58(), {{"lamports", lamports}, {"data", base64(data)}, {"owner", owner.to_base58()}}})};
}

// A token account of the classic program as its program writes it: initialized, no delegate.
std::vector<uint8_t> token_account_data(const solana::Pubkey& mint, const solana::Pubkey& owner, uint64_t amount) {
    std::vector<uint8_t> data(165, 0);
    put_key(data, 0, mint);
    put_key(data, 32, owner);
    put_u64(data, 64, amount);
    data[108] = 1;
    return data;
}

// A command line's answer and when it came, read as the driver writes them.
struct TimedLine {
    Json line;
    std::chrono::steady_clock::time_point at;
};

// Runs the driver of `build` with an unseal and then `commands`; every line with the time it came.
std::vector<TimedLine> timed_invoke(const Build& build, const std::filesystem::path& data, const std::string& url,
                                    const std::vector<Json>& commands) {
    const auto input = data / "commands.jsonl";
    {
        std::ofstream out(input);
        out << command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}}).dump() << "\n";
        for (const Json& c : commands)
            out << c.dump() << "\n";
    }
    const std::string line_command = "PELMOR_DATA_DIR='" + data.string() + "' PELMOR_RPC_DEVNET='" + url + "' '" +
                                     build.invoke + "' < '" + input.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(line_command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("the command driver did not start");
    std::vector<TimedLine> lines;
    std::string text;
    char buffer[1 << 16];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
        if (text.empty() || text.back() != '\n')
            continue;
        lines.push_back({Json::parse(text), std::chrono::steady_clock::now()});
        text.clear();
    }
    ::pclose(pipe);
    return lines;
}

// The time from the unseal's answer to the last command's answer, which must be ok.
double answered_after_unseal_ms(const std::vector<TimedLine>& lines, const char* what) {
    std::vector<const TimedLine*> answers;
    for (const TimedLine& line : lines)
        if (line.line.contains("ok") || line.line.contains("err"))
            answers.push_back(&line);
    if (answers.size() < 2 || !answers.back()->line.contains("ok"))
        throw std::runtime_error(std::string(what) + " failed: " + (answers.empty() ? std::string("no answer") : answers.back()->line.dump()));
    return std::chrono::duration<double, std::milli>(answers.back()->at - answers.front()->at).count();
}

int64_t count_rows(const std::filesystem::path& data, const std::string& sql) {
    const std::string key(PASSWORD);
    auto connection = sqlite::Connection::open_encrypted(
        data / "pelmor.db", sqlite::Connection::OpenMode::ReadWriteExisting,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    if (!connection)
        throw std::runtime_error("the database did not open");
    return connection.value()->query_one(sql, {}, [](const sqlite::Row& row) { return row.int64(0); }).value();
}

void run_sql(const std::filesystem::path& data, const std::string& sql) {
    const std::unique_ptr<sqlite::Connection> rows = begin_rows(data / "pelmor.db");
    if (!rows->execute(sql) || !rows->execute("COMMIT"))
        throw std::runtime_error("the records were not changed");
}

// Seeds DATA: the two wallets, the mint list (on chain and listed) and the sender's accounts on
// chain, then its rows as the program's own synchronization writes them.
OneAccountRecords seed_one_account(const std::filesystem::path& data, const std::string& url, const Build& now) {
    create_database(data, url);
    OneAccountRecords records;
    const solana::Keypair sender = test_chain::funded_keypair(url, 100ULL * 1'000'000'000);
    records.recipient_key = solana::Keypair::generate().pubkey().to_base58();
    const std::string box = invoke_all(data, url, {command("wallet_box_create", {{"title", BOX_TITLE}, {"description", ""}})})[0]["id"];
    invoke_all(data, url,
               {command("wallet_import_with_secret",
                        {{"boxId", box}, {"title", "Sender"}, {"description", ""}, {"base58Secret", testing::secret_base58(sender)}}),
                command("wallet_create_watch_only",
                        {{"boxId", box}, {"title", "Recipient"}, {"description", ""}, {"publicKey", records.recipient_key}})});
    const auto listed = invoke_all(data, url, {command("wallet_list_for_box", {{"boxId", box}})});
    for (const auto& wallet : listed.at(0))
        if (wallet["title"] == "Sender")
            records.sender_id = wallet["id"];

    const solana::Pubkey authority = solana::Keypair::generate().pubkey();
    std::vector<solana::Pubkey> mints;
    std::vector<solana::BatchCall> calls;
    for (size_t i = 0; i < ONE_ACCOUNT_MINTS; ++i) {
        mints.push_back(solana::Keypair::generate().pubkey());
        std::vector<uint8_t> mint(82, 0);
        mint[0] = 1;
        put_key(mint, 4, authority);
        put_u64(mint, 36, 1'000'000'000'000);
        mint[44] = static_cast<uint8_t>(i % 10);
        mint[45] = 1;
        calls.push_back(set_account_call(mints.back(), MINT_RENT, mint, solana::spl_token_program_id()));
    }
    // Four in five accounts hold listed mints, the rest mints of no list.
    std::vector<solana::Pubkey> sources;
    for (size_t a = 0; a < ONE_ACCOUNT_ACCOUNTS; ++a) {
        const solana::Pubkey mint = a % 5 != 4 ? mints[a % ONE_ACCOUNT_MINTS] : solana::Keypair::generate().pubkey();
        sources.push_back(solana::Keypair::generate().pubkey());
        calls.push_back(set_account_call(sources.back(), TOKEN_ACCOUNT_RENT,
                                         token_account_data(mint, sender.pubkey(), 1000 * (a % 7 + 1)),
                                         solana::spl_token_program_id()));
    }
    control_all(url, calls);
    records.source = sources[0].to_base58();
    records.source_mint = mints[0].to_base58();
    records.source_decimals = 0;

    {
        const std::unique_ptr<sqlite::Connection> connection = begin_rows(data / "pelmor.db");
        for (size_t i = 0; i < ONE_ACCOUNT_MINTS; ++i) {
            char symbol[32];
            std::snprintf(symbol, sizeof symbol, "BL%05zu", i + 1);
            if (!connection->execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?3, ?4)",
                                     {"bench-mint-" + std::to_string(i), std::string(symbol), mints[i].to_base58(),
                                      static_cast<int64_t>(i % 10)}))
                throw std::runtime_error("a mint row was not written");
        }
        if (!connection->execute("COMMIT"))
            throw std::runtime_error("the mint rows were not committed");
    }
    (void)answered_after_unseal_ms(timed_invoke(now, data, url, {command("sync_wallet_accounts", {{"walletId", records.sender_id}})}),
                                   "the first synchronization");
    if (count_rows(data, "SELECT COUNT(*) FROM accounts") != static_cast<int64_t>(ONE_ACCOUNT_ACCOUNTS))
        throw std::runtime_error("the synchronization did not write every account");
    return records;
}

// Waits until the node has been asked nothing for a moment: the log-in's synchronization is done.
void wait_for_quiet_node(const std::string& url) {
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    size_t seen = test_chain::request_log(url).size();
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(250ms);
        const size_t now = test_chain::request_log(url).size();
        if (now != seen) {
            seen = now;
            quiet_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quiet_since > 2s) {
            return;
        }
    }
}

// Each figure of the two builds, by name, with its unit.
struct Paired {
    std::string unit;
    double now = 0;
    double before = 0;
};

void measure_one_account(const Build& now, const Build& before, const std::string& url) {
    const auto base = std::filesystem::temp_directory_path() / ("pelmor-one-account-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const auto seeded = base / "seeded";
    const auto seeding = std::chrono::steady_clock::now();
    const OneAccountRecords records = seed_one_account(seeded, url, now);
    std::fprintf(stderr, "one account: seeded in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - seeding).count());
    int copies = 0;
    const auto fresh_copy = [&] {
        const auto data = base / ("copy-" + std::to_string(++copies));
        std::filesystem::create_directories(data);
        for (const auto& file : std::filesystem::directory_iterator(seeded))
            if (file.path().filename().string().starts_with("pelmor.db"))
                std::filesystem::copy_file(file.path(), data / file.path().filename());
        std::ofstream(data / "store.json") << Json{{"db_path", (data / "pelmor.db").string()}}.dump();
        return data;
    };
    std::vector<std::pair<std::string, Paired>> figures;
    const auto record = [&](const std::string& name, const char* unit, bool is_now, double value) {
        auto found = std::find_if(figures.begin(), figures.end(), [&](const auto& f) { return f.first == name; });
        if (found == figures.end())
            found = figures.insert(figures.end(), {name, Paired{unit}});
        (is_now ? found->second.now : found->second.before) = value;
    };
    const Json transfer = command("account_transfer_tokens",
                                  {{"input",
                                    {{"sender_wallet_id", records.sender_id},
                                     {"from_token_account", records.source},
                                     {"mint", records.source_mint},
                                     {"symbol", "BL00001"},
                                     {"program", nullptr},
                                     {"recipient_pubkey", records.recipient_key},
                                     {"amount_ui", 1},
                                     {"decimals", records.source_decimals}}}});
    // The recipient's account made once, so that each measured transfer finds it; the records
    // copied from then on hold what the chain holds.
    (void)answered_after_unseal_ms(timed_invoke(now, seeded, url, {transfer}), "the first transfer");

    const std::string visit = "token_accounts_visit_" + std::to_string(ONE_ACCOUNT_MINTS) + "_mints";
    const std::string sending = "token_transfer_" + std::to_string(ONE_ACCOUNT_ACCOUNTS) + "_accounts_node_" +
                                std::to_string(TRANSFER_NODE_DELAY.count()) + "ms";
    // The visits first: a transfer changes what the chain holds.
    for (const bool is_now : {false, true}) {
        const Build& build = is_now ? now : before;
        // A visit of the accounts page: nothing changed on chain since the rows were written.
        const auto data = fresh_copy();
        run_sql(data, "UPDATE accounts SET updated_at = 0");
        (void)test_chain::request_log(url, /*clear=*/true);
        const double visit_ms = answered_after_unseal_ms(
            timed_invoke(build, data, url, {command("sync_wallet_accounts", {{"walletId", records.sender_id}})}), visit.c_str());
        record(visit + "_requests", "requests", is_now, static_cast<double>(test_chain::http_requests(test_chain::request_log(url))));
        record(visit + "_time", "ms", is_now, visit_ms);
        record(visit + "_rows_written", "rows", is_now, static_cast<double>(count_rows(data, "SELECT COUNT(*) FROM accounts WHERE updated_at <> 0")));
    }
    for (const bool is_now : {false, true}) {
        const Build& build = is_now ? now : before;
        const auto data = fresh_copy();
        test_chain::set_delay(url, TRANSFER_NODE_DELAY);
        (void)test_chain::request_log(url, /*clear=*/true);
        double transfer_ms = 0;
        try {
            transfer_ms = answered_after_unseal_ms(timed_invoke(build, data, url, {transfer}), sending.c_str());
        } catch (...) {
            test_chain::set_delay(url, 0ms);
            throw;
        }
        test_chain::set_delay(url, 0ms);
        record(sending + "_time", "ms", is_now, transfer_ms);
        record(sending + "_requests", "requests", is_now, static_cast<double>(test_chain::http_requests(test_chain::request_log(url))));
    }

    // The pages, in the window. The copy's wallets hold other keys than those on chain, so that
    // the log-in's synchronization (of every wallet) does not read the 50,000 accounts while the
    // pages are measured; the pages read the same rows.
    const std::string transfer_page = "page_transfer_" + std::to_string(ONE_ACCOUNT_ACCOUNTS) + "_accounts";
    const std::string mints_page = "page_mints_" + std::to_string(ONE_ACCOUNT_MINTS) + "_mints_node_" +
                                   std::to_string(MINTS_NODE_DELAY.count()) + "ms";
    const Page transfer_tab{"transfer", "/transfer?mode=spl&senderWalletId=" + encode(records.sender_id) + "&accountAddress=" + encode(records.source),
                            "balance"};
    const Page mints{"mints", "/mints", "card"};
    for (const bool is_now : {false, true}) {
        const Build& build = is_now ? now : before;
        const auto data = fresh_copy();
        const std::string sender_key = solana::Keypair::generate().pubkey().to_base58();
        run_sql(data, "UPDATE wallets SET public_key = '" + sender_key + "' WHERE id = '" + records.sender_id + "'");
        WebDriver driver;
        log_in(driver, App{build.app, ""}, data, url);
        wait_for_quiet_node(url);
        const Figures tab = measure_page(driver, transfer_tab);
        record(transfer_page, "ms", is_now, tab.content_ms);
        record(transfer_page + "_longest_stall", "ms", is_now, tab.stall_ms);
        driver.execute("history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate', { state: null })); return null;");
        std::this_thread::sleep_for(DWELL);
        wait_for_quiet_node(url);
        test_chain::set_delay(url, MINTS_NODE_DELAY);
        Figures listed;
        try {
            listed = measure_page(driver, mints);
        } catch (...) {
            test_chain::set_delay(url, 0ms);
            throw;
        }
        test_chain::set_delay(url, 0ms);
        record(mints_page, "ms", is_now, listed.content_ms);
        record(mints_page + "_longest_stall", "ms", is_now, listed.stall_ms);
    }
    for (const auto& [name, paired] : figures) {
        // Fewer is better for every figure: the speed-up is before over now (none for 0 of 0).
        const double speedup = paired.now > 0 ? paired.before / paired.now : (paired.before > 0 ? INFINITY : 1.0);
        std::printf("BENCH %s speedup %.1f (%.0f vs %.0f %s)\n", name.c_str(), speedup, paired.now, paired.before, paired.unit.c_str());
    }
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

// ---- the analytics page beside its floor ---------------------------------------------------------

// The floor of the analytics page (bench/analytics.sh): a page holding only the analytics viewer,
// on the same records and view, with an engine started and warmed as the program warms it
// (frontend/bench/analytics-floor), served at `url` and shown in WebKitGTK's own MiniBrowser
// at `minibrowser`. It is chosen by the same route as the program's page.
struct AnalyticsFloor {
    std::string url;
    std::string minibrowser;
};

// A single visit of either side varies by 20-30 ms with the machine's load; 4 later visits gave
// figures 30 ms apart from one run to the next.
constexpr int LATER_VISITS = 10;
const Page ANALYTICS_PAGE{"analytics", "/reports/transactions/perspective", "analytics"};
const Page TABLE_PAGE{"reports_table", "/reports/transactions/ag", "row"};

// The floor in MiniBrowser, with the program's graphics choices on a machine without a GPU (no GL
// for GTK, no accelerated compositing) and a language (the web view takes it from the
// environment, and under the C locale the viewer's number formats fail); answers once its engine
// is warm.
void open_floor(WebDriver& driver, const AnalyticsFloor& where) {
    const std::vector<std::pair<const char*, const char*>> environment = {
        {"GDK_GL", "disable"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"LANGUAGE", "en_US"}, {"LANG", "en_US.UTF-8"}};
    std::vector<std::optional<std::string>> before;
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name);
        before.push_back(old == nullptr ? std::nullopt : std::optional<std::string>(old));
        ::setenv(name, value, 1);
    }
    driver.start(where.minibrowser);
    for (size_t i = 0; i < environment.size(); ++i) {
        if (before[i].has_value())
            ::setenv(environment[i].first, before[i]->c_str(), 1);
        else
            ::unsetenv(environment[i].first);
    }
    driver.navigate(where.url);
    driver.set_window_size(WINDOW_WIDTH, WINDOW_HEIGHT);
    driver.wait_until("return window.__floor !== undefined && window.__floor.ready;", 60s);
}

// How many later visits each side makes: ANALYTICS_BENCH_VISITS, else LATER_VISITS.
int later_visits() {
    const char* text = std::getenv("ANALYTICS_BENCH_VISITS");
    return text == nullptr ? LATER_VISITS : std::max(1, std::atoi(text));
}

Figures median_of(const std::vector<Figures>& visits) {
    auto middle = [&](double Figures::*member) {
        std::vector<double> values;
        for (const Figures& f : visits)
            values.push_back(f.*member);
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    return {middle(&Figures::content_ms), middle(&Figures::stall_ms), false};
}

// `over` is how much longer the program took than the floor.
void print_beside(const std::string& name, const Figures& ours, const Figures& floor, double over) {
    std::printf("BENCH %s speedup %.2f (%.0f vs %.0f ms)\n", name.c_str(), floor.content_ms / ours.content_ms, ours.content_ms,
                floor.content_ms);
    std::printf("BENCH %s_longest_stall speedup %.2f (%.0f vs %.0f ms)\n", name.c_str(), floor.stall_ms / ours.stall_ms,
                ours.stall_ms, floor.stall_ms);
    std::printf("BENCH %s_over_floor %.0f ms\n", name.c_str(), over);
    std::fflush(stdout);
}

// The median of the visits' differences, each of the program's visits less the floor's visit made
// right after it: the two met the same load of the machine, which the difference of the two sides'
// medians does not take out.
double median_over(const std::vector<Figures>& ours, const std::vector<Figures>& floor) {
    std::vector<Figures> over;
    for (size_t i = 0; i < ours.size() && i < floor.size(); ++i)
        over.push_back({ours[i].content_ms - floor[i].content_ms, 0, false});
    return median_of(over).content_ms;
}

// The analytics page of `app` beside its floor, on the records of `data`. The program logs in and
// each visit opens the table (which starts the analytics engine, as it does for a user) and then
// the analytics; the floor is shown the page's records in a viewer of the page's viewer's size,
// and each visit takes its viewer away and chooses the analytics route again. The two windows
// take their turns, visit by visit, so that both meet the same load of the machine. Prints
// "BENCH <label>analytics_<first|later>_visit_<N>_wallets" side by side (later visits: each
// side's median), with "..._longest_stall" and "..._over_floor" (later visits: the median of the
// visits' differences); every visit goes to standard error.
void compare_analytics(const App& app, const std::filesystem::path& data, const std::string& url, size_t wallets,
                       const AnalyticsFloor& where) {
    const Json records = invoke_all(data, url, {command("list_transactions", {{"limit", 200}, {"offset", 0}})})[0];
    WebDriver program;
    log_in(program, app, data, url);
    WebDriver floor;
    open_floor(floor, where);
    std::vector<Figures> ours;
    std::vector<Figures> theirs;
    for (int i = 0; i <= later_visits(); ++i) {
        measure_page(program, TABLE_PAGE);
        ours.push_back(measure_page(program, ANALYTICS_PAGE));
        if (i == 0) {
            const Json size = program.execute(R"JS(
const r = document.querySelector('[data-testid=analytics-viewer]').getBoundingClientRect();
return { width: Math.round(r.width), height: Math.round(r.height) };
)JS");
            const Json scheme = program.execute("return document.documentElement.getAttribute('data-mantine-color-scheme') || 'light';");
            floor.execute("window.__floor.prepare(...arguments); return null;", Json::array({records, size, scheme}));
        }
        floor.execute("history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate', { state: null })); return null;");
        std::this_thread::sleep_for(DWELL);
        theirs.push_back(measure_page(floor, ANALYTICS_PAGE));
    }
    const std::string name = app.label + "analytics_%s_visit_" + std::to_string(wallets) + "_wallets";
    auto named = [&](const char* visit) {
        char text[160];
        std::snprintf(text, sizeof text, name.c_str(), visit);
        return std::string(text);
    };
    print_beside(named("first"), ours.front(), theirs.front(), ours.front().content_ms - theirs.front().content_ms);
    const std::vector<Figures> ours_later(ours.begin() + 1, ours.end());
    const std::vector<Figures> theirs_later(theirs.begin() + 1, theirs.end());
    print_beside(named("later"), median_of(ours_later), median_of(theirs_later), median_over(ours_later, theirs_later));
    auto listed = [](const std::vector<Figures>& visits) {
        std::string text;
        for (const Figures& f : visits)
            text += " " + std::to_string(std::lround(f.content_ms)) + " (" + std::to_string(std::lround(f.stall_ms)) + ")";
        return text;
    };
    std::fprintf(stderr, "pages: %s, every visit in ms (longest stall): page%s; floor%s\n", named("each").c_str(),
                 listed(ours).c_str(), listed(theirs).c_str());
}

// Seeds one database (`wallets` wallets, or the long lists for 0) and measures every application
// on a copy of it each, so each sees the records as seeded (the topology view stores its
// arrangement at a first visit).
void run_size(const std::vector<App>& apps, const std::string& url, size_t wallets, const std::optional<AnalyticsFloor>& floor) {
    const std::string name = wallets == 0 ? "large" : std::to_string(wallets);
    const auto base = std::filesystem::temp_directory_path() / ("pelmor-pages-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(base);
    const auto seeded = base / "seeded";
    const auto seeding = std::chrono::steady_clock::now();
    const Records records = wallets == 0 ? seed_large(seeded, url) : seed(seeded, url, wallets);
    std::fprintf(stderr, "pages: %s seeded in %.1f s\n", name.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - seeding).count());
    // A copy of the seeded records of its own in `data`.
    auto fresh_copy = [&](const std::filesystem::path& data) {
        std::filesystem::create_directories(data);
        for (const auto& file : std::filesystem::directory_iterator(seeded))
            if (file.path().filename().string().starts_with("pelmor.db"))
                std::filesystem::copy_file(file.path(), data / file.path().filename());
        std::ofstream(data / "store.json") << Json{{"db_path", (data / "pelmor.db").string()}}.dump();
    };
    for (size_t i = 0; i < apps.size(); ++i) {
        const auto data = base / ("run-" + std::to_string(i));
        fresh_copy(data);
        if (floor.has_value()) {
            compare_analytics(apps[i], data, url, wallets, *floor);
        } else if (wallets == 0) {
            measure_long_lists(apps[i], data, url, records);
            const auto slow = base / ("run-" + std::to_string(i) + "-slow-node");
            fresh_copy(slow);
            measure_with_slow_node(apps[i], slow, url);
        } else {
            measure_wallet_pages(apps[i], data, url, records, wallets);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pelmor_pages_bench APP INVOKE [--also OTHER_APP LABEL] [--analytics-floor URL MINIBROWSER] "
                             "[WALLETS... | large]\n"
                             "       pelmor_pages_bench APP INVOKE --before OLD_APP OLD_INVOKE one_account\n");
        return 2;
    }
    ::setenv("PELMOR_INVOKE", argv[2], 1);
    std::vector<App> apps{{argv[1], ""}};
    std::vector<size_t> sizes;
    std::optional<AnalyticsFloor> floor;
    std::optional<Build> before;
    bool one_account = false;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--before" && i + 2 < argc) {
            before = Build{argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (std::string(argv[i]) == "one_account") {
            one_account = true;
        } else if (std::string(argv[i]) == "--also" && i + 2 < argc) {
            apps.insert(apps.begin(), App{argv[i + 1], std::string(argv[i + 2]) + "_"});
            i += 2;
        } else if (std::string(argv[i]) == "--analytics-floor" && i + 2 < argc) {
            floor = AnalyticsFloor{argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (std::string(argv[i]) == "large") {
            sizes.push_back(0);
        } else {
            sizes.push_back(std::stoul(argv[i]));
        }
    }
    if (sizes.empty())
        sizes = {100, 1000};
    int status = 0;
    if (one_account) {
        try {
            if (!before.has_value())
                throw std::runtime_error("one_account needs --before APP INVOKE, the build it is measured beside");
            measure_one_account(Build{argv[1], argv[2]}, *before, test_chain::new_url("devnet"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "one account bench failed: %s\n", e.what());
            status = 1;
        }
        std::fflush(stdout);
        _exit(status);
    }
    try {
        const std::string url = test_chain::new_url("devnet");
        for (size_t wallets : sizes)
            if (!(floor.has_value() && wallets == 0))  // the long lists have no log
                run_size(apps, url, wallets, floor);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pages bench failed: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    _exit(status);
}
