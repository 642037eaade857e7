#pragma once
// The box records sent to the page. Only WalletBoxVault carries a secret (the seed phrase).

#include <cstdint>
#include <string>

#include "platform/crypto/secret_string.h"

namespace pelmor::box {

struct WalletBox {
    std::string id;
    std::string title;
    std::string description;
};

struct WalletBoxStats {
    std::string box_id;
    uint32_t wallet_count = 0;
    uint32_t account_count = 0;
    uint32_t nonzero_account_count = 0;
};

// Move-only: the phrase is wiped when the record dies.
struct WalletBoxVault {
    std::string id;      // the vault row's own id
    std::string box_id;  // as the caller gave it
    crypto::SecretString seed_phrase;
};

}  // namespace pelmor::box
