#pragma once
// ConfigManager: named settings of the unsealed database, each stored as JSON text in `config`.
//
// A manager holds its own shared reference to the session's connection, taken when it is made;
// build one per operation and drop it at the end, so that `logout` closes the file once the
// operations in flight are done. Any thread may use its own manager.
//
// Values are written as compact JSON with object members in ascending byte order of their keys;
// the back end never looks inside them. Failures are the display texts the page receives.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::config {

// The key of the topology view's snapshot.
inline constexpr std::string_view TOPOLOGY_CACHE_KEY = "topology_cache";

class ConfigManager {
public:
    // Fails with the session error's text when no database is unsealed.
    [[nodiscard]] static Result<ConfigManager> create();

    // The value stored under `key`, or none when the key has no row. A stored text that is no
    // JSON fails with "json decode failed for key `KEY`: REASON".
    [[nodiscard]] Result<std::optional<nlohmann::json>> get(std::string_view key) const;

    // Stores `json_text` (as made by `encode_value`) under `key`, replacing an earlier value.
    [[nodiscard]] Status<Error> set(std::string_view key, const std::string& json_text) const;

private:
    explicit ConfigManager(sqlite::SharedConnection connection) : m_connection(std::move(connection)) {}
    sqlite::SharedConnection m_connection;
};

// The JSON text a value is stored as, or "json encode failed for key `KEY`: REASON".
[[nodiscard]] Result<std::string> encode_value(std::string_view key, const nlohmann::json& value);

// The store's two operations, each with a manager of its own.
[[nodiscard]] Result<std::optional<nlohmann::json>> config_get(std::string_view key);
[[nodiscard]] Status<Error> config_set(std::string_view key, const nlohmann::json& value);

}  // namespace pelmor::config
