// The page reads of the two long lists at size: a window of 100 token accounts of one wallet (the
// first and the last of its list) and the newest 200 rows of the transaction log, each in an
// encrypted database opened and migrated as the program opens it. Every read is timed in a
// database of 100 rows and in one of 50,000 accounts (beside 10,000 listed mints, a fifth of the
// accounts holding mints of no list) and 200,000 log rows, so that the two figures of a read say
// whether its cost grows with the list. Also timed: the migrations of a database written at the
// schema before those indexes, as a user's file meets them at the first log-in after an update.
//
//   pelmor_reads_bench   prints "BENCH read_<read>_<n>_<rows> <ms> ms" (the median of the runs)
//                        and "BENCH read_schema_upgrade_<accounts>_accounts_<rows>_log_rows <ms> ms"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "domains/account/db.h"
#include "domains/transaction/db.h"
#include "platform/sqlite/connection.h"
#include "schema/migrations.h"

namespace {

using namespace pelmor;
using Clock = std::chrono::steady_clock;

constexpr const char* KEY = "Bench-Pa55!";
constexpr const char* WALLET = "bench-wallet";
constexpr int RUNS = 21;
constexpr uint64_t ACCOUNTS_WINDOW = 100;
constexpr uint32_t LOG_WINDOW = 200;
// The schema's version before the indexes that serve these reads: the version a user's file has
// when it meets them.
constexpr size_t VERSION_BEFORE_READ_INDEXES = 4;

struct Size {
    size_t accounts;
    size_t mints;
    size_t log_rows;
};

// Base58 text of a key's length, drawn from `random`.
std::string random_address(std::mt19937_64& random) {
    static constexpr char ALPHABET[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string text(44, '1');
    for (char& c : text)
        c = ALPHABET[random() % (sizeof ALPHABET - 1)];
    return text;
}

void must(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reads bench: %s failed\n", what);
        std::exit(1);
    }
}

std::unique_ptr<sqlite::Connection> open(const std::filesystem::path& file) {
    const std::string key(KEY);
    auto connection = sqlite::Connection::open_encrypted(
        file, sqlite::Connection::OpenMode::ReadWriteCreate,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    must(connection.ok(), "opening the database");
    return std::move(connection.value());
}

// A database of `size` at VERSION_BEFORE_READ_INDEXES: one wallet holding every account, the
// mint list (mixed-case symbols, so that lower-casing orders them), the log. Rows are written as
// the synchronization and the transfers write them.
void seed(const std::filesystem::path& file, const Size& size) {
    auto connection = open(file);
    sqlite::Connection& db = *connection;
    must(static_cast<bool>(schema::run_migrations(db, schema::migrations().first(VERSION_BEFORE_READ_INDEXES))),
         "the older migrations");
    std::mt19937_64 random(size.accounts);
    must(static_cast<bool>(db.execute("BEGIN")), "BEGIN");
    must(static_cast<bool>(db.execute("INSERT INTO boxes (id, title, description) VALUES ('bench-box', 'Bench', '')")), "the box");
    must(static_cast<bool>(db.execute("INSERT INTO wallets (id, box_id, public_key, title) VALUES (?1, 'bench-box', ?2, 'Wallet')",
                                      {WALLET, random_address(random)})),
         "the wallet");
    std::vector<std::string> mints;
    for (size_t i = 0; i < size.mints; ++i) {
        mints.push_back(random_address(random));
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, i % 2 == 0 ? "BL%05zu" : "bl%05zu", i);
        must(static_cast<bool>(db.execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?3, 6)",
                                          {"mint-" + std::to_string(i), std::string(symbol), mints.back()})),
             "a mint");
    }
    for (size_t i = 0; i < size.accounts; ++i) {
        const std::string mint = i % 5 != 4 ? mints[i % mints.size()] : random_address(random);
        must(static_cast<bool>(db.execute(
                 "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, "
                 "origin) VALUES (?1, ?2, ?3, ?4, 'classic', ?5, 6, 'transfer-sync')",
                 {"account-" + std::to_string(i), WALLET, random_address(random), mint, static_cast<int64_t>(i)})),
             "an account");
    }
    must(static_cast<bool>(db.execute(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
             "INSERT INTO transactions (tx_id, watched_address, mint, symbol, network, direction, status, amount, "
             "network_fee, provider_fee, native_fee_symbol, token_decimals, from_address, to_address, timestamp, "
             "internal, raw_data, cluster) SELECT 'bench-' || i, 'watched', 'So11111111111111111111111111111111111111112', "
             "'SOL', 'solana', 'out', 'success', i * 1000, 5000, 0, 'SOL', 9, 'from', 'to', 1700000000 + (i / 3) * 60, 0, "
             "hex(randomblob(300)), 'devnet' FROM n",
             {static_cast<int64_t>(size.log_rows)})),
         "the log");
    must(static_cast<bool>(db.execute("COMMIT")), "COMMIT");
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median time of `read` over RUNS runs after one that is not counted.
double median_ms(const std::function<size_t()>& read, size_t expected_rows, const char* what) {
    must(read() == expected_rows, what);
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        const size_t rows = read();
        times.push_back(milliseconds_since(start));
        must(rows == expected_rows, what);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const std::string& name, double value) {
    std::printf("BENCH %s %.2f ms\n", name.c_str(), value);
    std::fflush(stdout);
}

void measure(const std::filesystem::path& folder, const Size& size) {
    const auto file = folder / ("reads-" + std::to_string(size.accounts) + ".db");
    seed(file, size);
    auto connection = open(file);
    sqlite::Connection& db = *connection;
    const auto upgrade = Clock::now();
    must(static_cast<bool>(schema::run_migrations(db)), "the migrations");
    const double upgrade_ms = milliseconds_since(upgrade);

    const std::string accounts = std::to_string(size.accounts) + "_accounts";
    auto window = [&](uint64_t offset) {
        return [&db, offset]() -> size_t {
            auto rows = account::db::list_accounts(db, WALLET, account::db::AccountFilter::All,
                                                   RowWindow{offset, ACCOUNTS_WINDOW});
            return rows ? rows->size() : 0;
        };
    };
    print("read_accounts_first_100_of_" + accounts, median_ms(window(0), ACCOUNTS_WINDOW, "the first accounts"));
    print("read_accounts_last_100_of_" + accounts,
          median_ms(window(size.accounts - ACCOUNTS_WINDOW), ACCOUNTS_WINDOW, "the last accounts"));
    auto newest = [&db]() -> size_t {
        auto rows = transaction::db::list_transactions(db, LOG_WINDOW, 0);
        return rows ? rows->size() : 0;
    };
    print("read_log_newest_200_of_" + std::to_string(size.log_rows) + "_rows",
          median_ms(newest, std::min<size_t>(LOG_WINDOW, size.log_rows), "the newest log rows"));
    print("read_schema_upgrade_" + accounts + "_" + std::to_string(size.log_rows) + "_log_rows", upgrade_ms);
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("pelmor-reads-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const Size& size : {Size{100, 20, 100}, Size{50'000, 10'000, 200'000}})
        measure(folder, size);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
