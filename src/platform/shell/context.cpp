/*
 * Reads a semantic version from left to right with one shared position: the helpers move it past
 * what they accept, and the parser decides from the character it stops at which part comes next.
 * Any failure ends the parse with an error that quotes the whole text.
 */
#include "platform/shell/context.h"

#include <charconv>

namespace pelmor::shell {
namespace {

// A numeric identifier at `position`: digits without a leading zero, at most 19 of them (below
// 2^64); none otherwise.
std::optional<uint64_t> read_number(std::string_view text, size_t& position) {
    size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        ++position;
    size_t length = position - start;
    // "0" passes and "01" does not. The limit of 19 digits also means that the conversion below
    // cannot overflow, so its result needs no check.
    if (length == 0 || length > 19 || (length > 1 && text[start] == '0'))
        return std::nullopt;
    uint64_t value = 0;
    std::from_chars(text.data() + start, text.data() + position, value);
    return value;
}

bool skip(std::string_view text, size_t& position, char wanted) {
    if (position >= text.size() || text[position] != wanted)
        return false;
    ++position;
    return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return fail_text("invalid semantic version: " + std::string(text)); };
    SemanticVersion version;
    size_t position = 0;
    auto major = read_number(text, position);
    if (!major || !skip(text, position, '.'))
        return invalid();
    auto minor = read_number(text, position);
    if (!minor || !skip(text, position, '.'))
        return invalid();
    auto patch = read_number(text, position);
    if (!patch)
        return invalid();
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    // The first "+" ends the pre-release. In "1.2.3-a+b" position is 5 and plus is 7, so one
    // character, "a", is taken and position moves to 7, leaving "b" as the build.
    size_t plus = text.find('+', position);
    if (position < text.size() && text[position] == '-') {
        version.pre_release = std::string(
            text.substr(position + 1, plus == std::string_view::npos ? std::string_view::npos : plus - position - 1));
        if (version.pre_release.empty())
            return invalid();
        position = plus == std::string_view::npos ? text.size() : plus;
    }
    if (position < text.size()) {
        if (!skip(text, position, '+'))
            return invalid();
        version.build = std::string(text.substr(position));
        if (version.build.empty())
            return invalid();
    }
    return version;
}

}  // namespace pelmor::shell
