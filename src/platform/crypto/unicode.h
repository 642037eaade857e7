#pragma once
// Unicode compatibility decomposition (NFKD) of UTF-8 text, as BIP-39 asks of phrases.
//
// The text may be a seed phrase: every intermediate buffer is wiped, and so is the output when
// the call fails. Byte sequences that are not valid UTF-8 become U+FFFD. Safe from any thread.

#include <string_view>

#include "core/result.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::crypto {

[[nodiscard]] Result<SecretString> nfkd(std::string_view utf8);

}  // namespace pelmor::crypto
