#pragma once
// Random (version 4) UUIDs in their 36-character hyphenated lower-case text form.
//
// 122 bits from the operating system's generator; safe from any thread.

#include <string>

namespace pelmor::crypto {

[[nodiscard]] std::string uuid_v4_text();

}  // namespace pelmor::crypto
