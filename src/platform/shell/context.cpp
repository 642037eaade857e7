#include "platform/shell/context.h"

#include <stdexcept>

namespace pelmor::shell {
namespace {

uint64_t parse_number(const std::string& text, size_t& position) {
    size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        ++position;
    size_t length = position - start;
    if (length == 0 || length > 19 || (length > 1 && text[start] == '0'))
        throw std::invalid_argument("invalid semantic version: " + text);
    return std::stoull(text.substr(start, length));
}

void expect(const std::string& text, size_t& position, char wanted) {
    if (position >= text.size() || text[position] != wanted)
        throw std::invalid_argument("invalid semantic version: " + text);
    ++position;
}

}  // namespace

SemanticVersion parse_semantic_version(const std::string& text) {
    SemanticVersion version;
    size_t position = 0;
    version.major = parse_number(text, position);
    expect(text, position, '.');
    version.minor = parse_number(text, position);
    expect(text, position, '.');
    version.patch = parse_number(text, position);
    size_t plus = text.find('+', position);
    if (position < text.size() && text[position] == '-') {
        version.pre_release = text.substr(position + 1, plus == std::string::npos ? std::string::npos : plus - position - 1);
        if (version.pre_release.empty())
            throw std::invalid_argument("invalid semantic version: " + text);
        position = plus == std::string::npos ? text.size() : plus;
    }
    if (position < text.size()) {
        expect(text, position, '+');
        version.build = text.substr(position);
        if (version.build.empty())
            throw std::invalid_argument("invalid semantic version: " + text);
    }
    return version;
}

}  // namespace pelmor::shell
