#pragma once
// The beginnings of failure texts that the page reads to tell what kind of failure it was (an
// unreachable node, an unknown outcome, a mint the list holds already; frontend/src/lib/errors.ts):
// each by the name the page gives it, and its text as the constant its writer uses, so that a
// text changed on either side fails the contract test (`pelmor-invoke --error-prefixes`).
//
// A text may hold places that the page matches by kind: "{key}" a public key, "{count}" a number
// (see fill_in, core/text.h).

#include <span>
#include <string_view>

namespace pelmor::app {

struct ErrorPrefix {
    std::string_view name;
    std::string_view text;
};

[[nodiscard]] std::span<const ErrorPrefix> error_prefixes();

}  // namespace pelmor::app
