/*
 * Builds a warning line in full before writing and flushing it, and composes the text that reports
 * how many wallets failed to synchronize.
 */
#include "core/warning.h"

#include <string>

#include "core/text.h"

namespace pelmor {

void warn(std::string_view message, std::ostream& out) {
    std::string line = "warning: ";
    line.append(message).push_back('\n');
    out << line << std::flush;
}

std::string unsynchronized_wallets_text(size_t failed, size_t wallets, std::string_view first_failure) {
    // The temporary strings live until the call ends, and fill_in returns its own string, so no
    // view outlives them.
    std::string text = fill_in(UNSYNCHRONIZED_WALLETS_PREFIX, {std::to_string(failed), std::to_string(wallets)});
    text.append(first_failure);
    return text;
}

}  // namespace pelmor
