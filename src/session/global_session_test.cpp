/*
 * Drives the process-wide session through its public functions, with in-memory databases as
 * connections. Both slots outlive a single test, so the fixture empties them before and after each
 * one. The tests cover who keeps a connection open, which URL wins and what a refused URL leaves
 * behind.
 */
#include "session/global_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelmor::session {
namespace {

class GlobalSessionTest : public ::testing::Test {
protected:
    void SetUp() override { logout(); }
    void TearDown() override { logout(); }

    static std::unique_ptr<sqlite::Connection> memory_connection() {
        auto connection = sqlite::Connection::open_in_memory();
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(connection);
        return std::move(connection).value();
    }
};

TEST_F(GlobalSessionTest, ConnectionFollowsUnsealAndLogout) {
    auto before = session_connection();
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().display(), "This App hasn't been unsealed yet. ??????");

    set_session_connection(memory_connection());
    auto during = session_connection();
    ASSERT_TRUE(during);

    // `during` still holds the connection here; the session refuses because its slot is empty, not
    // because the database closed.
    logout();
    EXPECT_FALSE(session_connection());
}

TEST_F(GlobalSessionTest, HolderKeepsItsConnectionAfterLogout) {
    set_session_connection(memory_connection());
    sqlite::SharedConnection held = session_connection().value();
    logout();
    // Slot and test held one reference each; logout dropped the slot's.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(held->execute_batch("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
}

TEST_F(GlobalSessionTest, ReplacingTheConnectionReleasesTheOldOne) {
    set_session_connection(memory_connection());
    // The weak pointer adds no owner and the temporary reference ends with this statement, leaving
    // the slot as sole owner.
    std::weak_ptr<sqlite::Connection> first = session_connection().value();
    set_session_connection(memory_connection());
    EXPECT_TRUE(first.expired());
}

TEST_F(GlobalSessionTest, SetRpcUrlStoresTextUntrimmedAndRefusesBlanks) {
    // The last entry consists of non-ASCII spaces, which must count as blank too.
    for (const char* blank : {"", " ", "   ", "\t\n", "\u00A0\u3000"}) {
        SCOPED_TRACE(blank);
        auto status = set_rpc_url_cmd(blank);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().display(), "RPC URL must not be empty");
        EXPECT_FALSE(session_rpc_url().has_value());
    }
    ASSERT_TRUE(set_rpc_url_cmd("  http://127.0.0.1:8899/devnet  "));
    EXPECT_EQ(session_rpc_url(), "  http://127.0.0.1:8899/devnet  ");
}

TEST_F(GlobalSessionTest, EndpointFallsBackToTheDevnetSetting) {
    ::setenv("PELMOR_RPC_DEVNET", "http://127.0.0.1:9/devnet", 1);
    EXPECT_EQ(session_rpc_endpoint(), "http://127.0.0.1:9/devnet");
    // The variable is still set, so this shows the session's URL taking precedence.
    set_session_rpc_url("http://127.0.0.1:10/custom");
    EXPECT_EQ(session_rpc_endpoint(), "http://127.0.0.1:10/custom");
    ::unsetenv("PELMOR_RPC_DEVNET");
}

TEST_F(GlobalSessionTest, LogoutWhenEmptyChangesNothing) {
    logout();
    EXPECT_FALSE(session_connection());
    EXPECT_FALSE(session_rpc_url().has_value());
}

}  // namespace
}  // namespace pelmor::session
