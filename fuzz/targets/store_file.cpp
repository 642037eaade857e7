// The text of a store.json as the back end and the store plugin read it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/store/store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto store = pelmor::store::StoreFile::parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                                 "store.json");
    if (store) {
        (void)store->get("db_path");
        (void)store->entries().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return 0;
}
