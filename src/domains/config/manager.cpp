#include "domains/config/manager.h"

#include "core/json_reader.h"
#include "core/text.h"
#include "domains/config/db.h"
#include "session/global_session.h"

namespace pelmor::config {

Result<ConfigManager> ConfigManager::create() {
    return ConfigManager(TRY(session::session_connection()));
}

Result<std::optional<nlohmann::json>> ConfigManager::get(std::string_view key) const {
    const std::optional<std::string> text = TRY(db::read_value(*m_connection, key));
    if (!text)
        return std::optional<nlohmann::json>();
    // The whole text must be one JSON value; blanks around it are allowed. A damaged file may
    // hold any text, so the nesting bound applies as to outside input.
    auto value = json_reader::parse_bounded(*text);
    if (!value)
        return fail_text("json decode failed for key " + shown_value(key, Quote::Backtick) + ": " +
                         value.error().message);
    return std::optional<nlohmann::json>(std::move(value).value());
}

Status<Error> ConfigManager::set(std::string_view key, const std::string& json_text) const {
    TRY(db::upsert_value(*m_connection, key, json_text));
    return {};
}

Result<std::string> encode_value(std::string_view key, const nlohmann::json& value) {
    try {
        // nlohmann::json keeps object members in a std::map, so they come out in byte order;
        // non-ASCII text stays UTF-8 and control characters are escaped.
        return value.dump();
    } catch (const nlohmann::json::exception& error) {
        return fail_text("json encode failed for key " + shown_value(key, Quote::Backtick) + ": " + error.what());
    }
}

Result<std::optional<nlohmann::json>> config_get(std::string_view key) {
    ConfigManager manager = TRY(ConfigManager::create());
    return manager.get(key);
}

Status<Error> config_set(std::string_view key, const nlohmann::json& value) {
    // Encoding comes first: a value that cannot be written fails even before unsealing.
    std::string text = TRY(encode_value(key, value));
    ConfigManager manager = TRY(ConfigManager::create());
    return manager.set(key, text);
}

}  // namespace pelmor::config
