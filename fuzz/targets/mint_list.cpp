// A mint list file as the import takes it (the page hands the file's text over as the payload):
// the argument reader, the list's record reader, the import into a database of the current
// schema, and the export of what was imported.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_reader.h"
#include "domains/mint/manager.h"
#include "domains/mint/records.h"
#include "schema/migrations.h"

namespace {

// One in-memory database for the whole run, emptied of mints after each input.
pelmor::sqlite::Connection& database() {
    static auto s_database = [] {
        auto connection = pelmor::sqlite::Connection::open_in_memory();
        if (!connection || !pelmor::schema::run_migrations(**connection) ||
            !(*connection)->execute("INSERT INTO config (key, value) VALUES ('cluster', 'devnet')", {}))
            std::abort();
        return std::move(connection).value();
    }();
    return *s_database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json payload;
    try {
        payload = pelmor::json_reader::parse_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    auto list = pelmor::mint::read_mints_import_json(payload);
    if (!list)
        return 0;
    pelmor::sqlite::Connection& connection = database();
    if (auto imported = pelmor::mint::import_mints(connection, *list))
        (void)pelmor::mint::to_json(*imported).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    (void)pelmor::mint::export_mints_json(connection, 0);
    if (!connection.execute("DELETE FROM mints", {}))
        std::abort();
    return 0;
}
