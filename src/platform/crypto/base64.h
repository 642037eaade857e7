#pragma once
// Standard base64 (RFC 4648, with padding), as Solana's JSON-RPC uses for transactions and
// account data. Pure functions; safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pelmor::crypto {

[[nodiscard]] std::string base64_encode(std::span<const uint8_t> bytes);

// Fails with "Invalid base64 string"; the input is never echoed.
[[nodiscard]] Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace pelmor::crypto
