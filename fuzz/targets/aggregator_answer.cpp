// One answer body of the swap aggregator, read as an order, an execution and a quote, and the
// records written back as the commands answer them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domains/jupiter/net.h"
#include "domains/ultra/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    using pelmor::command::OrderedJson;
    if (auto order = pelmor::ultra::read_ultra_order_full(body))
        (void)pelmor::ultra::to_json(*order).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    if (auto execution = pelmor::ultra::read_ultra_execute_response(body))
        (void)pelmor::ultra::to_json(*execution).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    (void)pelmor::jupiter::read_jupiter_quote_response(body);
    return 0;
}
