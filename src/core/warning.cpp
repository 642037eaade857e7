#include "core/warning.h"

#include <string>

namespace pelmor {

void warn(std::string_view message, std::ostream& out) {
    std::string line = "warning: ";
    line.append(message).push_back('\n');
    out << line << std::flush;
}

}  // namespace pelmor
