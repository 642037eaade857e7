#pragma once
// The error of the sign-in domain: why a database could not be unsealed or created.

#include <string>
#include <string_view>

#include "core/errors.h"

namespace pelmor {

namespace error_detail {
struct UnsealFailureTag { static constexpr std::string_view prefix = "Unseal failure: "; };
}  // namespace error_detail

class AuthError : public VariantError<error_detail::Prefixed<error_detail::UnsealFailureTag>> {
public:
    using UnsealFailure = error_detail::Prefixed<error_detail::UnsealFailureTag>;
    using VariantError::VariantError;
    static AuthError unseal_failure(std::string text) { return UnsealFailure{std::move(text)}; }
};

}  // namespace pelmor
