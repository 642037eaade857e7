/*
 * Pure ASCII is copied straight into the result; other text goes from UTF-8 to UTF-16, through
 * ICU's normaliser and back to UTF-8. One ICU status variable serves the whole long path, and a
 * failed call returns an error naming its step. The UTF-16 stages sit in self-wiping buffers,
 * while the encoded text passes through a plain string that has to be wiped by hand.
 */
#include "platform/crypto/unicode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace pelmor::crypto {
namespace {

// A UTF-16 buffer that is wiped when it dies.
struct WipedUnits {
    // Sized once and never grown, so no reallocation leaves an unwiped copy behind.
    std::vector<UChar> units;
    explicit WipedUnits(size_t size) : units(size) {}
    ~WipedUnits() { secure_wipe(units.data(), units.size() * sizeof(UChar)); }
    WipedUnits(const WipedUnits&) = delete;
    WipedUnits& operator=(const WipedUnits&) = delete;
};

Error icu_error(const char* step, UErrorCode code) {
    return Error(std::string("unicode normalisation failed (") + step + "): " + u_errorName(code));
}

}  // namespace

Result<SecretString> nfkd(std::string_view utf8) {
    // ASCII is its own NFKD; phrases nearly always are.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return SecretString(utf8);
    // ICU takes lengths as int32_t, so longer input is refused before the casts below.
    if (utf8.size() > static_cast<size_t>(INT32_MAX) / 4)
        return fail_text("unicode normalisation failed: text too long");

    UErrorCode code = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFKDInstance(&code);
    if (U_FAILURE(code))
        return fail(icu_error("instance", code));

    // UTF-8 to UTF-16 never needs more units than bytes.
    WipedUnits source(utf8.size() + 1);
    int32_t source_length = 0;
    int32_t substitutions = 0;
    u_strFromUTF8WithSub(source.units.data(), static_cast<int32_t>(source.units.size()), &source_length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, &substitutions, &code);
    if (U_FAILURE(code))
        return fail(icu_error("decode", code));

    // NFKD expands by at most 18 units per unit; grow on the buffer-overflow answer instead.
    size_t capacity = static_cast<size_t>(source_length) * 4 + 16;
    for (;;) {
        WipedUnits normalized(capacity);
        // ICU functions return at once when the status already holds a failure, so the previous
        // round's overflow must be cleared.
        code = U_ZERO_ERROR;
        int32_t normalized_length = unorm2_normalize(normalizer, source.units.data(), source_length,
                                                     normalized.units.data(), static_cast<int32_t>(capacity), &code);
        if (code == U_BUFFER_OVERFLOW_ERROR) {
            // The overflowing call still reports the length it needs: 10 source units start with
            // room for 56, and an answer of 60 retries with 61.
            capacity = static_cast<size_t>(normalized_length) + 1;
            continue;
        }
        if (U_FAILURE(code))
            return fail(icu_error("normalise", code));

        int32_t needed = 0;
        code = U_ZERO_ERROR;
        // Without a destination this only measures, so an overflow status is expected here.
        u_strToUTF8(nullptr, 0, &needed, normalized.units.data(), normalized_length, &code);
        if (code != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(code))
            return fail(icu_error("encode", code));
        std::string out(static_cast<size_t>(needed), '\0');
        code = U_ZERO_ERROR;
        // The string has exactly the measured size; ICU reports the missing terminator as a
        // warning.
        u_strToUTF8(out.data(), needed, &needed, normalized.units.data(), normalized_length, &code);
        if (U_FAILURE(code) && code != U_STRING_NOT_TERMINATED_WARNING) {
            secure_wipe(out.data(), out.size());
            return fail(icu_error("encode", code));
        }
        return SecretString::take_from(out);
    }
}

}  // namespace pelmor::crypto
