#pragma once
// Result<T, E>: the value of a fallible operation or the error that stopped it.
//
// Every fallible function of the back end returns a [[nodiscard]] Result. Errors are moved up
// to the command boundary, where they become one display text. `TRY(expr)` unwraps a Result or
// returns its error from the enclosing function, converting it to that function's error type
// through the error type's converting constructor (the "wrapping variant" of the domains).

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace pelmor {

// What a failure leaves behind. `Unknown`: work handed to another party (a transaction sent to a
// node) whose answer never came, which may still take effect; it is no failure to report as one
// (a command's "error" stage), though the command answers its text like a failure's.
enum class Outcome { Failed, Unknown };

// The outcome an error carries: its `outcome` member or accessor, else Failed.
template <typename E>
[[nodiscard]] Outcome outcome_of(const E& error) {
    if constexpr (requires { { error.outcome } -> std::convertible_to<Outcome>; })
        return error.outcome;
    else if constexpr (requires { { error.outcome() } -> std::convertible_to<Outcome>; })
        return error.outcome();
    else
        return Outcome::Failed;
}

// A plain error carrying its display text; the default error type of platform layers.
struct Error {
    std::string message;
    Outcome outcome = Outcome::Failed;

    Error() = default;
    explicit Error(std::string text, Outcome what_is_left = Outcome::Failed)
        : message(std::move(text)), outcome(what_is_left) {}
    // Any other error as its display text and outcome: how a domain's failure becomes a
    // command's, so that `TRY` works in a command body.
    template <typename Other>
        requires(!std::same_as<std::decay_t<Other>, Error>) && requires(const Other& other) {
            { other.display() } -> std::convertible_to<std::string_view>;
        }
    explicit Error(const Other& other) : message(std::string(other.display())), outcome(outcome_of(other)) {}

    [[nodiscard]] const std::string& display() const { return message; }
};

template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

inline Failure<Error> fail_text(std::string text) { return {Error(std::move(text))}; }

template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    using ValueType = T;
    using ErrorType = E;

    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
        requires std::is_constructible_v<E, F&&>
    Result(Failure<F> failure) : m_data(std::in_place_index<1>, E(std::move(failure.error))) {}

    [[nodiscard]] bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }

    E& error() & { return std::get<1>(m_data); }
    const E& error() const& { return std::get<1>(m_data); }
    E&& error() && { return std::get<1>(std::move(m_data)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The error as a failure of another (wrapping) error type.
    Failure<E> take_failure() && { return {std::get<1>(std::move(m_data))}; }

private:
    std::variant<T, E> m_data;
};

// Result without a value.
struct Unit {};

template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using ValueType = void;
    using ErrorType = E;

    Result() = default;
    template <typename F>
        requires std::is_constructible_v<E, F&&>
    Result(Failure<F> failure) : m_error(E(std::move(failure.error))), m_failed(true) {}

    [[nodiscard]] bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const {}

    E& error() & { return m_error; }
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

    Failure<E> take_failure() && { return {std::move(m_error)}; }

private:
    E m_error{};
    bool m_failed = false;
};

template <typename E = Error>
using Status = Result<void, E>;

}  // namespace pelmor

// Unwraps a Result, or returns its error (converted to the caller's error type) from the caller.
// Uses a GNU statement expression, like many C++ code bases built with GCC and Clang.
#define TRY(expression)                                          \
    ({                                                           \
        auto&& pelmor_try_result = (expression);                 \
        if (!pelmor_try_result.ok())                             \
            return std::move(pelmor_try_result).take_failure();  \
        std::move(pelmor_try_result).value();                    \
    })
