#include "core/warning.h"

#include <string>

namespace pelmor {

void warn(std::string_view message, std::ostream& out) {
    std::string line = "warning: ";
    line.append(message).push_back('\n');
    out << line << std::flush;
}

std::string unsynchronized_wallets_text(size_t failed, size_t wallets, std::string_view first_failure) {
    std::string text = std::to_string(failed) + " of " + std::to_string(wallets) + " wallets could not be synchronized: ";
    text.append(first_failure);
    return text;
}

}  // namespace pelmor
