// One request line as the driver reads it (the page's invokes meet the same argument tables
// after the bridge): the JSON reader of arguments, the request's shape, every command's argument
// table with its record readers, the error texts as an answer carries them, and the wipe.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/dispatch.h"
#include "command/args.h"
#include "core/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    nlohmann::json request;
    try {
        request = pelmor::json_reader::parse_arguments(line);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    if (!request.is_object())
        return 0;
    auto name = request.find("cmd");
    if (name != request.end() && name->is_string())
        (void)pelmor::app::find_command(name->get<std::string>());
    auto found = request.find("args");
    const nlohmann::json args = found != request.end() ? *found : nlohmann::json::object();
    // Every table meets every input, so each record reader sees what the fuzzer builds.
    for (const auto& command : pelmor::app::command_table()) {
        auto decoded = pelmor::command::decode_args(command.name, command.args, args);
        if (decoded) {
            decoded->wipe();
        } else {
            const pelmor::command::OrderedJson answer{{"err", decoded.error().message}};
            (void)answer.dump(-1, ' ', false, pelmor::command::OrderedJson::error_handler_t::replace);
        }
    }
    pelmor::command::wipe_json_strings(request);
    return 0;
}
