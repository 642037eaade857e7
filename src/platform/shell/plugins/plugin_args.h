#pragma once
// Reading the arguments object of a plugin command. A member of the wrong type fails with the
// shell's argument text: "invalid args `KEY` for command `COMMAND`: REASON".

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::shell {

[[nodiscard]] inline Failure<Error> invalid_arg(std::string_view command, std::string_view key, std::string_view reason) {
    return fail_text("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                     "`: " + std::string(reason));
}

// A required string member.
[[nodiscard]] inline Result<std::string> text_arg(std::string_view command, const nlohmann::json& args,
                                                  std::string_view key) {
    auto it = args.find(key);
    if (it == args.end())
        return invalid_arg(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
    if (!it->is_string())
        return invalid_arg(command, key, "expected a string");
    return it->get<std::string>();
}

// An optional string member: absent or null give none.
[[nodiscard]] inline Result<std::optional<std::string>> optional_text_arg(std::string_view command,
                                                                          const nlohmann::json& args,
                                                                          std::string_view key) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return invalid_arg(command, key, "expected a string");
    return std::optional<std::string>(it->get<std::string>());
}

// An optional boolean member: absent or null give `fallback`.
[[nodiscard]] inline Result<bool> bool_arg(std::string_view command, const nlohmann::json& args, std::string_view key,
                                           bool fallback) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        return invalid_arg(command, key, "expected a boolean");
    return it->get<bool>();
}

}  // namespace pelmor::shell
