// Seed recovery and SOL balance snapshots against the local test chain with 20 ms added to every
// request: the wall time and the number of RPC requests of each, beside the least number of
// requests the same work needs when the node is asked for many accounts at once
// (getMultipleAccounts takes up to 100 addresses per request). Then, without the added time, the
// supply reads of the mint list (150 mints): by the list command, and by one synchronization of
// the token accounts of all wallets, beside the least number of reads. Last, with the 20 ms
// again, the synchronization of the token accounts of 1,000 wallets (one in ten holding an
// account) with the same mint list: its time and HTTP requests, beside the least number when
// each request carries 100 calls. With it, the TCP connections the node saw: of a login's
// synchronization of those wallets (their SOL balances and token accounts, both at once, as the page
// runs them), and of one confirmed SOL transfer, beside the least: one for each command asking at
// the same time.
//
// Prints one `BENCH <name> <value> <unit>` line per figure. Starts a private test chain unless
// PELMOR_TEST_CHAIN_URL names one.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "testing/dispatch.h"
#include "domains/box/db.h"
#include "domains/keys/derivation.h"
#include "schema/migrations.h"
#include "core/settings.h"
#include "session/global_session.h"
#include "test_chain.h"

namespace {

using namespace pelmor;
using Clock = std::chrono::steady_clock;

constexpr auto REQUEST_DELAY = std::chrono::milliseconds(20);
constexpr uint32_t FUNDED_ACCOUNTS = 20;
constexpr uint32_t GAP_LIMIT = 5;  // the scan's default
constexpr size_t WALLETS = 200;
constexpr size_t MINTS = 150;
constexpr size_t ACCOUNTS_PER_BATCH = 100;
constexpr size_t SYNC_WALLETS = 1000;
constexpr size_t SYNC_WALLETS_WITH_ACCOUNTS = SYNC_WALLETS / 10;

size_t batches(size_t accounts) { return (accounts + ACCOUNTS_PER_BATCH - 1) / ACCOUNTS_PER_BATCH; }

struct Run {
    double milliseconds = 0;
    size_t requests = 0;
    bool ok = false;
};

Run timed_command(const std::string& url, const std::string& name, const std::string& arguments) {
    (void)test_chain::request_log(url, /*clear=*/true);
    const auto started = Clock::now();
    auto outcome = testing::invoke_and_wait(name, arguments);
    Run run;
    run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    run.requests = test_chain::http_requests(test_chain::request_log(url));
    run.ok = outcome.answer && outcome.answer->ok;
    if (!run.ok)
        std::fprintf(stderr, "%s failed: %s\n", name.c_str(), outcome.answer ? outcome.answer->error.c_str() : "no answer");
    return run;
}

// The requests of the last run that read mint supplies.
size_t supply_reads(const std::string& url) {
    size_t reads = 0;
    for (const auto& entry : test_chain::request_log(url)) {
        const auto& method = entry["method"];
        reads += method == "getMultipleAccounts" || method == "getTokenSupply";
    }
    return reads;
}

void report(const std::string& name, const Run& run, size_t least_requests) {
    std::printf("BENCH %s_time %.1f ms\n", name.c_str(), run.milliseconds);
    std::printf("BENCH %s_requests %zu requests\n", name.c_str(), run.requests);
    std::printf("BENCH %s_requests_least %zu requests\n", name.c_str(), least_requests);
}

// A database of its own for the session: SYNC_WALLETS wallets, one in ten holding a token
// account on the chain, and the mint list `mints`.
bool install_sync_wallets(const std::string& url, const std::vector<std::string>& mints) {
    auto connection = sqlite::Connection::open_in_memory();
    if (!connection || !schema::run_migrations(**connection))
        return false;
    session::set_session_connection(std::move(connection).value());
    auto db = session::session_connection().value();
    if (!db->execute("INSERT INTO boxes (id, title, description) VALUES ('sync-box', 'Sync', '')"))
        return false;
    for (const auto& address : mints)
        if (!db->execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?1, ?1, 0)", {address}))
            return false;
    const auto authority = test_chain::funded_keypair(url);
    const auto mint = test_chain::create_mint(url, authority, 0, solana::spl_token_program_id());
    for (size_t i = 0; i < SYNC_WALLETS; ++i) {
        const auto owner = solana::Keypair::generate().pubkey();
        if (i % (SYNC_WALLETS / SYNC_WALLETS_WITH_ACCOUNTS) == 0)
            (void)test_chain::mint_to_owner(url, authority, mint, owner, i + 1);
        const std::string id = "sync-wallet-" + std::to_string(i);
        if (!db->execute("INSERT INTO wallets (id, box_id, public_key, title, description) VALUES (?1, 'sync-box', ?2, ?1, '')",
                         {id, owner.to_base58()}))
            return false;
    }
    return true;
}

struct Connections {
    size_t requests = 0;
    size_t connections = 0;
    bool ok = false;
};

// The commands run at the same time, and the HTTP requests and TCP connections the node saw.
Connections connections_of(const std::string& url, const std::vector<std::pair<std::string, std::string>>& commands) {
    (void)test_chain::request_log(url, /*clear=*/true);
    std::vector<std::future<testing::InvokeOutcome>> running;
    for (const auto& [name, arguments] : commands)
        running.push_back(std::async(std::launch::async, [&name, &arguments] { return testing::invoke_and_wait(name, arguments); }));
    Connections seen{0, 0, true};
    for (size_t i = 0; i < running.size(); ++i) {
        const auto outcome = running[i].get();
        if (!outcome.answer || !outcome.answer->ok) {
            std::fprintf(stderr, "%s failed: %s\n", commands[i].first.c_str(),
                         outcome.answer ? outcome.answer->error.c_str() : "no answer");
            seen.ok = false;
        }
    }
    const auto log = test_chain::request_log(url);
    seen.requests = test_chain::http_requests(log);
    seen.connections = test_chain::tcp_connections(log);
    return seen;
}

void report(const std::string& name, const Connections& seen, size_t least) {
    std::printf("BENCH %s_requests %zu requests\n", name.c_str(), seen.requests);
    std::printf("BENCH %s_connections %zu connections\n", name.c_str(), seen.connections);
    std::printf("BENCH %s_connections_least %zu connections\n", name.c_str(), least);
}

// A wallet of the session's database holding SOL, with its key, and the fee receiver the transfer
// pays on the chain; answers the wallet's id.
std::string install_sending_wallet(const std::string& url) {
    const auto sender = test_chain::funded_keypair(url, 10'000'000'000);
    test_chain::airdrop(url, solana::Pubkey::parse(settings::fee_receiver()).value(), 890'880);
    auto db = session::session_connection().value();
    (void)db->execute("INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('sender', 'sync-box', ?1, 'sender', '')",
                      {sender.pubkey().to_base58()});
    (void)db->execute("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES ('sender', 'sender', '', ?1)",
                      {testing::secret_base58(sender)});
    return "sender";
}

size_t rows_of(const char* sql) {
    return static_cast<size_t>(
        session::session_connection().value()->query_one(sql, {}, [](const sqlite::Row& row) { return row.int64(0); }).value());
}

}  // namespace

int main() {
    session::clear_session();
    auto connection = sqlite::Connection::open_in_memory().value();
    if (!schema::run_migrations(*connection))
        return 1;
    session::set_session_connection(std::move(connection));
    const std::string url = test_chain::new_url("devnet");
    session::set_session_rpc_url(url);

    // Recovery: accounts 0 to 19 funded, so the scan reads 25 balances (20 funded, then the gap).
    const std::string phrase(box::generate_seed_phrase().view());
    for (uint32_t i = 0; i < FUNDED_ACCOUNTS; ++i) {
        auto key = solana::Pubkey::parse(keys::derive_solana_keypair(phrase, i).value().public_key).value();
        test_chain::airdrop(url, key, 1'000'000'000);
    }
    // Snapshots: 200 wallets, written straight into the tables.
    auto db = session::session_connection().value();
    if (!db->execute("INSERT INTO boxes (id, title, description) VALUES ('bench-box', 'Bench', '')"))
        return 1;
    for (size_t i = 0; i < WALLETS; ++i) {
        const auto keypair = test_chain::funded_keypair(url, 1'000'000'000 + i);
        const std::string id = "bench-wallet-" + std::to_string(i);
        if (!db->execute("INSERT INTO wallets (id, box_id, public_key, title, description) VALUES (?1, 'bench-box', ?2, ?1, '')",
                         {id, keypair.pubkey().to_base58()}))
            return 1;
    }

    test_chain::set_delay(url, REQUEST_DELAY);
    // Snapshots first: the recovery adds wallets of its own.
    const Run snapshots = timed_command(url, "wallet_sync_all_sol_balances", "{}");
    const Run recovery = timed_command(
        url, "import_box_from_seed_cmd",
        nlohmann::json{{"payload", {{"title", "Recovered"}, {"description", ""}, {"seedPhrase", phrase}}}}.dump());
    test_chain::set_delay(url, std::chrono::milliseconds(0));

    // The mint list: real mints would read alike; addresses without an account keep it quick.
    std::vector<std::string> mints;
    for (size_t i = 0; i < MINTS; ++i) {
        mints.push_back(solana::Keypair::generate().pubkey().to_base58());
        if (!db->execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?1, 0)",
                         {mints.back(), "M" + std::to_string(i)}))
            return 1;
    }
    Run listing = timed_command(url, "mints_load_with_supply", "{}");
    listing.requests = supply_reads(url);
    Run accounts = timed_command(url, "sync_all_accounts", "{}");
    accounts.requests = supply_reads(url);

    db.reset();
    if (!install_sync_wallets(url, mints))
        return 1;
    test_chain::set_delay(url, REQUEST_DELAY);
    const Run sync = timed_command(url, "sync_all_accounts", "{}");
    const Connections login = connections_of(url, {{"wallet_sync_all_sol_balances", "{}"}, {"sync_all_accounts", "{}"}});
    test_chain::set_delay(url, std::chrono::milliseconds(0));
    const std::string sender = install_sending_wallet(url);
    const Connections transfer = connections_of(
        url, {{"transfer_sol_to_sol", nlohmann::json{{"senderWalletId", sender},
                                                      {"recipientPubkey", solana::Keypair::generate().pubkey().to_base58()},
                                                      {"amountSol", 0.5}}
                                              .dump()}});
    const size_t synced_rows = rows_of("SELECT COUNT(*) FROM accounts");
    session::clear_session();
    if (synced_rows != SYNC_WALLETS_WITH_ACCOUNTS)
        std::fprintf(stderr, "sync_all_accounts wrote %zu rows, not %zu\n", synced_rows, SYNC_WALLETS_WITH_ACCOUNTS);
    if (!recovery.ok || !snapshots.ok || !listing.ok || !accounts.ok || !sync.ok || !login.ok || !transfer.ok ||
        synced_rows != SYNC_WALLETS_WITH_ACCOUNTS)
        return 1;

    report("seed_recovery_20_funded", recovery, batches(FUNDED_ACCOUNTS + GAP_LIMIT));
    report("sol_sync_200_wallets", snapshots, batches(WALLETS));
    report("mint_list_150_mints_supply", listing, batches(MINTS));
    report("account_sync_220_wallets_150_mints_supply", accounts, batches(MINTS));
    // Both token programs for every wallet, and the mint list's supplies.
    report("account_sync_1000_wallets", sync, batches(2 * SYNC_WALLETS) + batches(MINTS));
    // Two commands ask at once; the transfer asks alone.
    report("login_sync_1000_wallets", login, 2);
    report("sol_transfer_confirmed", transfer, 1);
    return 0;
}
