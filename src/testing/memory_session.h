#pragma once
// Test helper: installs a fresh in-memory database with the current schema as the session's
// connection and returns it (owned by the session). Test code only.

#include <gtest/gtest.h>

#include "schema/migrations.h"
#include "session/global_session.h"

namespace pelmor::testing {

inline sqlite::Connection* install_memory_session() {
    session::clear_session();
    auto connection = sqlite::Connection::open_in_memory();
    EXPECT_TRUE(connection);
    if (!connection)
        return nullptr;
    EXPECT_TRUE(schema::run_migrations(**connection));
    sqlite::Connection* raw = connection->get();
    session::set_session_connection(std::move(connection).value());
    return raw;
}

}  // namespace pelmor::testing
