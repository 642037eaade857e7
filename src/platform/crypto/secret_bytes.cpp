/*
 * Wipes memory in a way the compiler may not drop, resizes secret buffers without leaving old
 * bytes behind, and compares equal-sized contents in constant time.
 */
#include "platform/crypto/secret_bytes.h"

#include <sodium.h>

namespace pelmor::crypto {

void secure_wipe(void* data, size_t size) {
    if (data != nullptr && size > 0)
        sodium_memzero(data, size);
}

void SecretBytes::wipe() { secure_wipe(m_bytes.data(), m_bytes.size()); }

void SecretBytes::resize(size_t size) {
    if (size < m_bytes.size()) {
        // The tail is wiped before shrinking, because a smaller vector keeps its allocation and
        // the cut-off bytes would stay in it.
        secure_wipe(m_bytes.data() + size, m_bytes.size() - size);
        m_bytes.resize(size);
        return;
    }
    // Growing may move the buffer: copy into a fresh one and wipe the old.
    std::vector<uint8_t> grown(size);
    std::copy(m_bytes.begin(), m_bytes.end(), grown.begin());
    wipe();
    m_bytes = std::move(grown);
}

bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size())
        return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace pelmor::crypto
