#pragma once
// Test helper: a key pair's 64 secret bytes as base58, the text the import commands take. Tests
// hand it to the back end and never print it. Test code only.

#include <string>

#include "platform/crypto/base58.h"
#include "platform/solana/keypair.h"

namespace pelmor::testing {

[[nodiscard]] inline std::string secret_base58(const solana::Keypair& keypair) {
    return crypto::base58_encode(keypair.secret_bytes());
}

}  // namespace pelmor::testing
