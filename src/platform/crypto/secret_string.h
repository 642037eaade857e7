#pragma once
// SecretString: text that holds key material (a seed phrase, a base58 or hex secret key) and is
// wiped when it dies.
//
// Move-only. Moving copies into storage of its own and wipes the source, because a moved-from
// std::string may keep its characters in its small-string buffer. Never print it.

#include <string>
#include <string_view>

#include "platform/crypto/secret_bytes.h"

namespace pelmor::crypto {

class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string_view text) { assign(text); }
    ~SecretString() { wipe(); }

    SecretString(SecretString&& other) noexcept { take(other); }
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            wipe();
            take(other);
        }
        return *this;
    }
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;

    // Takes the text of `source` and wipes it there.
    [[nodiscard]] static SecretString take_from(std::string& source) {
        SecretString secret(source);
        secure_wipe(source.data(), source.size());
        source.clear();
        return secret;
    }

    [[nodiscard]] SecretString clone() const { return SecretString(view()); }

    [[nodiscard]] std::string_view view() const { return m_text; }
    [[nodiscard]] const char* c_str() const { return m_text.c_str(); }
    [[nodiscard]] size_t size() const { return m_text.size(); }
    [[nodiscard]] bool empty() const { return m_text.empty(); }

private:
    void assign(std::string_view text) {
        // One allocation of the final size, so no grown-out-of buffer is left behind unwiped.
        m_text.reserve(text.size());
        m_text.assign(text);
    }
    void take(SecretString& other) {
        assign(other.m_text);
        other.wipe();
    }
    void wipe() {
        secure_wipe(m_text.data(), m_text.size());
        m_text.clear();
    }

    std::string m_text;
};

}  // namespace pelmor::crypto
