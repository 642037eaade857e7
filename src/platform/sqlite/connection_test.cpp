/*
 * Tests SQLite connections against the real engine: binding and strict reads, error text,
 * transactions, foreign keys, lock waits and encrypted files. Most tests start from an empty
 * in-memory database and compare full error strings, so a changed message fails them. The lock and
 * encryption tests need real files, which live in a scratch directory removed at scope end. The
 * lock test also swaps the engine's default file system layer for a counting one, so its helpers
 * must be declared in the order directory, counter, connections: destruction then closes the
 * connections before the layer and the files go.
 */
#include "platform/sqlite/connection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::sqlite {
namespace {

// Checks with EXPECT because gtest's ASSERT macros return void and cannot stand in a function that
// returns a value.
std::unique_ptr<Connection> memory() {
    auto connection = Connection::open_in_memory();
    EXPECT_TRUE(connection.ok());
    return std::move(connection).value();
}

// A directory that lives as long as the object. The process id keeps parallel test processes apart
// and the counter keeps objects within one process apart: in process 4711 the first two names end
// in 4711-0 and 4711-1. Declare it before any connection to a file inside it, so that the
// connection closes before the files are removed.
class TempDir {
public:
    TempDir() {
        m_path = std::filesystem::temp_directory_path() /
                 ("pelmor-sqlite-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    static inline std::atomic<int> s_counter{0};
    std::filesystem::path m_path;
};

// Views the characters without copying, so the text must outlive the call that uses the result. A
// literal's closing NUL is not counted: "right" gives 5 bytes.
std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A file that cannot be opened reads as an empty string, so a caller that searches the contents
// has to check the size first.
std::string file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// While it lives, connections opened without a file system layer of their own go through one
// over the engine's plain one that counts the locks it refused: a write that met another
// connection's lock has been refused one at least. Every other call goes to the plain layer.
class CountedLockRefusals {
public:
    CountedLockRefusals() {
        // The counter is static and outlives the object, so a new instance starts it afresh.
        s_refused = 0;
        s_plain = sqlite3_vfs_find("unix");
        // Remembered apart from the plain layer, because the default need not be "unix"; it has to
        // be read before ours becomes the default.
        s_default = sqlite3_vfs_find(nullptr);
        // The copy brings along the plain layer's functions and settings, so whatever is not
        // replaced below behaves as before.
        m_vfs = *s_plain;
        // The copied link belongs to the plain layer's place in the engine's list; registering
        // gives ours its own place.
        m_vfs.pNext = nullptr;
        m_vfs.zName = "pelmor-counted-locks";
        // The engine allocates this many bytes for a file and hands them to xOpen. With 16 bytes
        // for File and 120 for the plain file it would allocate 136: ours first, the plain one
        // from byte 16.
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_plain->szOsFile;
        m_vfs.xOpen = open;
        EXPECT_EQ(sqlite3_vfs_register(&m_vfs, /*makeDflt=*/1), SQLITE_OK);
    }
    // Puts the former default back before ours leaves the list, so the engine does not have to
    // pick a replacement itself. Connections opened through this layer must be closed by now: they
    // keep using m_vfs.
    ~CountedLockRefusals() {
        sqlite3_vfs_register(s_default, /*makeDflt=*/1);
        sqlite3_vfs_unregister(&m_vfs);
    }
    // The engine holds the address of m_vfs while it is registered, so the object must stay where
    // it is.
    CountedLockRefusals(const CountedLockRefusals&) = delete;
    CountedLockRefusals& operator=(const CountedLockRefusals&) = delete;

    // A total over the connections using the layer; compare two readings to learn whether a
    // refusal happened in between.
    [[nodiscard]] static int refused() { return s_refused.load(); }

private:
    // Ours, with the plain layer's file right behind it.
    struct File {
        // Must stay the first member: the engine passes a sqlite3_file pointer, and the casts to
        // File rely on both having the same address.
        sqlite3_file base;
        sqlite3_file* plain;
    };
    static sqlite3_file* plain(sqlite3_file* file) { return reinterpret_cast<File*>(file)->plain; }

    // The layer argument goes unused because the plain xOpen has to receive its own layer, not
    // ours.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
        auto* ours = reinterpret_cast<File*>(file);
        // One File past the start is the first byte of the room that szOsFile reserved for the
        // plain file.
        ours->plain = reinterpret_cast<sqlite3_file*>(ours + 1);
        const int rc = s_plain->xOpen(s_plain, name, ours->plain, flags, out_flags);
        // The engine closes a file whose methods are set, opened or not.
        ours->base.pMethods = ours->plain->pMethods != nullptr ? &METHODS : nullptr;
        return rc;
    }
    // Passes the request on and hands its result back unchanged, so the engine's own handling of a
    // busy lock still runs; counting is the sole addition.
    static int lock(sqlite3_file* file, int level) {
        const int rc = plain(file)->pMethods->xLock(plain(file), level);
        // The low byte is the primary code, so extended busy codes count too: SQLITE_BUSY_RECOVERY
        // is 261, and 261 & 0xFF is 5, SQLITE_BUSY.
        if ((rc & 0xFF) == SQLITE_BUSY)
            ++s_refused;
        return rc;
    }

    // The entries are positional and must keep the order of sqlite3_io_methods. Each forwarder
    // looks up the methods through the plain file at call time, since the plain layer chooses them
    // per file.
    static inline const sqlite3_io_methods METHODS = {
        1,
        [](sqlite3_file* f) { return plain(f)->pMethods->xClose(plain(f)); },
        [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return plain(f)->pMethods->xRead(plain(f), out, n, at); },
        [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) { return plain(f)->pMethods->xWrite(plain(f), in, n, at); },
        [](sqlite3_file* f, sqlite3_int64 size) { return plain(f)->pMethods->xTruncate(plain(f), size); },
        [](sqlite3_file* f, int flags) { return plain(f)->pMethods->xSync(plain(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return plain(f)->pMethods->xFileSize(plain(f), size); },
        lock,
        [](sqlite3_file* f, int level) { return plain(f)->pMethods->xUnlock(plain(f), level); },
        [](sqlite3_file* f, int* out) { return plain(f)->pMethods->xCheckReservedLock(plain(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return plain(f)->pMethods->xFileControl(plain(f), op, arg); },
        [](sqlite3_file* f) { return plain(f)->pMethods->xSectorSize(plain(f)); },
        [](sqlite3_file* f) { return plain(f)->pMethods->xDeviceCharacteristics(plain(f)); },
        // Version 1: no shared memory (the test's files keep a rollback journal) and no mapping.
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    // Static because the engine calls back through plain function pointers that carry no instance.
    // Two living instances would therefore share this state, so keep to one at a time. The counter
    // is atomic because one thread may be refused a lock while another reads it.
    static inline std::atomic<int> s_refused{0};
    static inline sqlite3_vfs* s_plain = nullptr;
    static inline sqlite3_vfs* s_default = nullptr;
    sqlite3_vfs m_vfs{};
};

TEST(SqliteConnection, ExecuteBindsPositionalParametersAndCountsChanges) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, note TEXT)"));
    std::string id = "a";
    // The four values reach Param as text, integer, real and NULL; the next insert adds an
    // explicit int64_t and a filled optional.
    EXPECT_EQ(db->execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", {id, 7, 1.5, nullptr}).value(), 1);
    EXPECT_EQ(db->execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", {"b", int64_t{-3}, 2.0, std::optional<std::string>("x")})
                  .value(),
              1);
    // Touches both rows, turning 7 into 8 and -3 into -2, which are the numbers the query below
    // expects.
    EXPECT_EQ(db->execute("UPDATE t SET n = n + 1").value(), 2);
    EXPECT_EQ(db->execute("DELETE FROM t WHERE id = ?1", {"missing"}).value(), 0);
    // A query after a write does not report the write's count as its own.
    EXPECT_EQ(db->execute("SELECT * FROM t").value(), 0);

    // Each TRY leaves the callback with the first failed read. Only note may be NULL, so it alone
    // uses the optional read; std::to_string prints six decimals, hence 1.500000.
    auto rows = db->query_all("SELECT id, n, r, note FROM t ORDER BY id", {}, [](const Row& row) -> Result<std::string, DbError> {
        auto id = TRY(row.text(0));
        auto n = TRY(row.int64(1));
        auto r = TRY(row.real(2));
        auto note = TRY(row.optional_text(3));
        return id + ":" + std::to_string(n) + ":" + std::to_string(r) + ":" + note.value_or("none");
    });
    ASSERT_TRUE(rows.ok()) << rows.error().display();
    EXPECT_EQ(rows.value(), (std::vector<std::string>{"a:8:1.500000:none", "b:-2:2.000000:x"}));
}

// The same missing key is an error for query_one, but a success holding nullopt for
// query_optional.
TEST(SqliteConnection, QueryOneAndOptionalTellRowFromNoRow) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (k TEXT, v TEXT); INSERT INTO t VALUES ('k', 'v');"));
    auto read = [](const Row& row) { return row.text(0); };
    EXPECT_EQ(db->query_one("SELECT v FROM t WHERE k = ?1", {"k"}, read).value(), "v");
    EXPECT_EQ(db->query_one("SELECT v FROM t WHERE k = ?1", {"x"}, read).error().display(), "Query returned no rows");
    EXPECT_EQ(db->query_optional("SELECT v FROM t WHERE k = ?1", {"k"}, read).value(), std::optional<std::string>("v"));
    EXPECT_EQ(db->query_optional("SELECT v FROM t WHERE k = ?1", {"x"}, read).value(), std::nullopt);
}

TEST(SqliteConnection, StrictReadsReportNullAndWrongTypes) {
    auto db = memory();
    // Runs the expression as a one-row query whose column is named "value", the name the type
    // errors quote. The reader is a generic parameter because its result type differs between
    // calls.
    auto select = [&](std::string_view expression, auto read) {
        return db->query_one(std::string("SELECT ") + std::string(expression) + " AS value", {}, read);
    };
    // `expected` holds either the value as text or the error message, so one comparison serves
    // both outcomes.
    struct Case {
        std::string_view expression;
        std::string expected;
    };
    const Case text_cases[] = {
        {"'text'", "text"},
        {"NULL", "Null value"},
        {"42", "Invalid column type Integer at index: 0, name: value"},
        {"x'00'", "Invalid column type Blob at index: 0, name: value"},
    };
    for (const auto& c : text_cases) {
        SCOPED_TRACE(c.expression);
        auto result = select(c.expression, [](const Row& row) { return row.text(0); });
        EXPECT_EQ(result.ok() ? result.value() : result.error().display(), c.expected);
    }
    // The first entry is the largest signed 64-bit number, which a detour through a double or a
    // 32-bit integer would change. The quoted '12' shows that numeric text is not converted.
    const Case int_cases[] = {
        {"9223372036854775807", "9223372036854775807"},
        {"NULL", "Null value"},
        {"'12'", "Invalid column type Text at index: 0, name: value"},
        {"1.5", "Invalid column type Real at index: 0, name: value"},
    };
    for (const auto& c : int_cases) {
        SCOPED_TRACE(c.expression);
        auto result = select(c.expression, [](const Row& row) { return row.int64(0); });
        EXPECT_EQ(result.ok() ? std::to_string(result.value()) : result.error().display(), c.expected);
    }
    // The one conversion that expect_type lets through: an INTEGER value read as REAL.
    EXPECT_EQ(select("3", [](const Row& row) { return row.real(0); }).value(), 3.0);
    EXPECT_EQ(select("NULL", [](const Row& row) { return row.optional_int64(0); }).value(), std::nullopt);
    // Columns count from 0, so 1 is already past the end of a one-column row; the range is checked
    // before the value's type.
    EXPECT_EQ(select("1", [](const Row& row) { return row.text(1); }).error().display(), "Invalid column index: 1");
    auto secret = select("'phrase words'", [](const Row& row) { return row.secret_text(0); });
    ASSERT_TRUE(secret.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret->data()), secret->size()), "phrase words");
}

TEST(SqliteConnection, EngineFailuresCarryTheEngineMessage) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (k TEXT UNIQUE)"));
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?1)", {"a"}).ok());
    EXPECT_EQ(db->execute("INSERT INTO t VALUES (?1)", {"a"}).error().display(),
              "SQLite failure: `UNIQUE constraint failed: t.k`");
    EXPECT_EQ(db->execute("SELEC 1").error().display(), "SQLite failure: `near \"SELEC\": syntax error`");
    // The statement has one parameter, so it is the second value, bound at index 2, that the
    // engine refuses.
    EXPECT_EQ(db->execute("SELECT ?1", {1, 2}).error().display(), "SQLite failure: `column index out of range`");
    EXPECT_EQ(db->execute_batch("CREATE TABLE t (x)").error().display(), "SQLite failure: `table t already exists`");
    // A second statement in one execute would be dropped without a word: it is refused.
    EXPECT_EQ(db->execute("INSERT INTO t VALUES ('b'); DELETE FROM t").error().display(),
              "Multiple statements provided");
    // Comments, blanks and a lone semicolon after the statement hold no further statement, so they
    // do not trigger the refusal.
    EXPECT_TRUE(db->execute("INSERT INTO t VALUES ('b'); -- trailing comment\n ;").ok());
}

// Shows the cycle a reused statement needs: bind, step until false, read the change count, reset.
TEST(SqliteConnection, PreparedStatementRunsAgainAfterReset) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (n INTEGER)"));
    auto insert = db->prepare("INSERT INTO t VALUES (?1)");
    ASSERT_TRUE(insert.ok());
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(insert->bind(1, n));
        ASSERT_FALSE(insert->step().value());
        EXPECT_EQ(insert->changes(), 1);
        // Comes after the count is read, because reset sets it to 0, and before the next bind,
        // because the engine refuses to bind a statement that was stepped and not yet reset.
        insert->reset();
    }
    EXPECT_EQ(db->query_one("SELECT SUM(n) FROM t", {}, [](const Row& row) { return row.int64(0); }).value(), 3);
}

TEST(SqliteConnection, TransactionRollsBackUnlessCommitted) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (n INTEGER)"));
    auto count = [&] { return db->query_one("SELECT COUNT(*) FROM t", {}, [](const Row& row) { return row.int64(0); }).value(); };
    {
        // The guard leaves this block without a commit, so its destructor rolls the insert back;
        // in the second block the commit comes first and the row stays.
        auto transaction = Transaction::begin_immediate(*db);
        ASSERT_TRUE(transaction.ok());
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1)").ok());
    }
    EXPECT_EQ(count(), 0);
    {
        auto transaction = Transaction::begin_immediate(*db);
        ASSERT_TRUE(transaction.ok());
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1)").ok());
        ASSERT_TRUE(transaction->commit());
    }
    EXPECT_EQ(count(), 1);
}

// SQLite enforces foreign keys only where a connection or the build switches them on. The test
// does neither itself, so it relies on an opened connection having them on.
TEST(SqliteConnection, ForeignKeysAreEnforced) {
    auto db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE p (id TEXT PRIMARY KEY);"
                                  "CREATE TABLE c (p TEXT REFERENCES p(id) ON DELETE CASCADE);"
                                  "INSERT INTO p VALUES ('a'); INSERT INTO c VALUES ('a');"));
    EXPECT_EQ(db->execute("INSERT INTO c VALUES ('zzz')").error().display(),
              "SQLite failure: `FOREIGN KEY constraint failed`");
    // The count covers the rows the statement deleted directly, not the row removed by the
    // cascade: 1, although two rows disappear.
    EXPECT_EQ(db->execute("DELETE FROM p").value(), 1);
    EXPECT_EQ(db->query_one("SELECT COUNT(*) FROM c", {}, [](const Row& row) { return row.int64(0); }).value(), 0);
}

// One connection shared by many threads: every failing statement must report its own message,
// never the message of another thread's statement.
TEST(SqliteConnection, SharedConnectionReportsEachThreadsOwnError) {
    SharedConnection db = memory();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (k TEXT UNIQUE); INSERT INTO t VALUES ('taken');"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Threads 0 and 2 provoke a constraint error, 1 and 3 a missing table, 200 times each. The
    // engine keeps its last error per connection, so a message read outside the lock of its call
    // would turn up here as the other kind.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([db, t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    auto result = db->execute("INSERT INTO t VALUES (?1)", {"taken"});
                    if (result.ok() || result.error().display() != "SQLite failure: `UNIQUE constraint failed: t.k`")
                        ++wrong;
                } else {
                    auto result = db->execute("SELECT * FROM missing_table");
                    if (result.ok() || result.error().display() != "SQLite failure: `no such table: missing_table`")
                        ++wrong;
                }
            }
        });
    }
    // Joined before the tally is read, and before the vector dies: destroying a thread that is
    // still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A writer meeting another connection's write lock waits for it instead of failing with "database
// is locked", also while another thread's query keeps a read lock on the writer's own connection:
// the engine then answers at once, without calling its busy handler.
TEST(SqliteConnection, WritersWaitForAnotherConnectionsLock) {
    // Two retry paths are covered: Statement retries inside step, Transaction goes through
    // run_exclusive_transaction, which retries its BEGIN.
    enum class Write { Statement, Transaction };
    struct Case {
        const char* name;
        Write write;
        bool open_cursor;
    };
    const Case cases[] = {
        {"statement", Write::Statement, false},
        {"statement beside an open query", Write::Statement, true},
        {"transaction", Write::Transaction, false},
        {"transaction beside an open query", Write::Transaction, true},
    };
    TempDir dir;
    const auto path = dir.path() / "busy.db";
    // Must exist before the connections are opened, because a connection picks its file system
    // layer when it opens.
    const CountedLockRefusals refusals;
    auto holder = Connection::open(path, Connection::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE((*holder)->execute_batch("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('first');"));
    auto writer = Connection::open(path, Connection::OpenMode::ReadWriteExisting);
    ASSERT_TRUE(writer.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the write lock at once, so the writer meets it whichever way it writes; readers
        // can still start until the commit.
        auto held = Transaction::begin_immediate(**holder);
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE((*holder)->execute("INSERT INTO t VALUES ('held')").ok());
        std::optional<Statement> query;
        if (c.open_cursor) {
            query.emplace((*writer)->prepare("SELECT v FROM t").value());
            // Stopping at the first row leaves the query unfinished, which keeps its read lock on
            // the writer's connection.
            ASSERT_TRUE(query->step().value());
        }
        // The query ends and the other connection commits once the write has met its lock.
        const int refused_before = refusals.refused();
        std::thread release([&] {
            // Bounds the wait: if no refusal comes, the check below fails, yet the thread still
            // commits and the test does not hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (refusals.refused() == refused_before && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(refusals.refused(), refused_before) << "the write never met the lock";
            // Has to precede the commit: with a rollback journal, a commit needs the file to
            // itself and the query's read lock would block it.
            if (query)
                query->reset();
            EXPECT_TRUE(held->commit().ok());
        });
        // Drops the change count, so that both kinds of write answer with the same Status type.
        auto insert = [&]() -> Status<DbError> {
            TRY((*writer)->execute("INSERT INTO t VALUES (?1)", {c.name}));
            return {};
        };
        const Status<DbError> written =
            c.write == Write::Statement ? insert() : run_exclusive_transaction(**writer, insert);
        // The thread uses `held`, `query` and other locals by reference, so it must end before
        // this round's scope does and before the connections are used again.
        release.join();
        EXPECT_TRUE(written.ok()) << written.error().display();
        // Each case inserts its own name, so a count of 1 shows that the retries wrote the row,
        // and wrote it once.
        EXPECT_EQ((*writer)->query_one("SELECT COUNT(*) FROM t WHERE v = ?1", {c.name},
                                       [](const Row& row) { return row.int64(0); }).value(),
                  1);
    }
}

TEST(SqliteConnection, EncryptedFileHoldsNoPlaintextAndOpensWithTheEngineAndKey) {
    TempDir dir;
    auto path = dir.path() / "enc.db";
    const std::string marker = "PLAINTEXT-MARKER-4242";
    {
        auto db = Connection::open_encrypted(path, Connection::OpenMode::ReadWriteCreate, bytes("correct horse"));
        ASSERT_TRUE(db.ok()) << db.error().display();
        ASSERT_TRUE((*db)->execute_batch("CREATE TABLE secrets (v TEXT)"));
        ASSERT_TRUE((*db)->execute("INSERT INTO secrets VALUES (?1)", {marker}).ok());
    }
    // The block above has closed the connection, so the file is complete. The size check comes
    // first because the searches would also find nothing in an empty file.
    std::string raw = file_contents(path);
    ASSERT_GT(raw.size(), 0u);
    EXPECT_EQ(raw.find(marker), std::string::npos);
    // An unencrypted database starts with this text, and its schema table stores each CREATE
    // statement as written, which the next check looks for.
    EXPECT_EQ(raw.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(raw.find("CREATE TABLE"), std::string::npos);

    // The engine's own API, cipher chosen by name before the key, reads it back.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("aes256cbc")), sqlite3mc_cipher_index("aes256cbc"));
    // The key is given with its length, 13 bytes for "correct horse", matching what bytes() passed
    // when the file was made. It must be set before the first read of the file.
    ASSERT_EQ(sqlite3_key(db, "correct horse", 13), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM secrets", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), marker);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);

    // Another cipher with the same key does not read it.
    db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, "correct horse", 13), SQLITE_OK);  // the amalgamation's default cipher
    EXPECT_NE(sqlite3_exec(db, "SELECT * FROM secrets", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
}

TEST(SqliteConnection, WrongKeyFailsAtFirstReadAndExistingModeCreatesNothing) {
    TempDir dir;
    auto path = dir.path() / "enc.db";
    {
        auto db = Connection::open_encrypted(path, Connection::OpenMode::ReadWriteCreate, bytes("right"));
        ASSERT_TRUE(db.ok());
        // Makes the engine write encrypted pages. Without a write the file would stay empty, and
        // there would be nothing for a wrong key to fail on.
        ASSERT_TRUE((*db)->execute_batch("CREATE TABLE t (v)"));
    }
    auto wrong = Connection::open_encrypted(path, Connection::OpenMode::ReadWriteExisting, bytes("wrong"));
    // Opening succeeds because the key is not tried against the file yet; the mismatch shows when
    // the first statement reads a page.
    ASSERT_TRUE(wrong.ok());
    EXPECT_EQ((*wrong)->execute("SELECT COUNT(*) FROM t").error().display(), "SQLite failure: `file is not a database`");

    auto missing = Connection::open_encrypted(dir.path() / "none.db", Connection::OpenMode::ReadWriteExisting,
                                              bytes("right"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().display(), "SQLite failure: `unable to open database file`");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.db"));

    // The explicit length keeps the NUL and the "b" in the string. The engine takes its path as a
    // C string, which would end after "a" and name another file.
    auto nul = Connection::open_encrypted(std::string("a\0b", 3), Connection::OpenMode::ReadWriteCreate, bytes("k"));
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().display(), "database path contains a NUL character");
}

}  // namespace
}  // namespace pelmor::sqlite
