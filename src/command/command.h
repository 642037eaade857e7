#pragma once
// The shape of one command: its name, where it runs, its declared arguments and its body.
//
// A body receives the decoded arguments and the application handle, and returns the answer
// value or an Error whose display text is the whole failure the page sees. A domain error
// converts into that Error by its display text, so a body unwraps domain results with `TRY`.
//
// A body names its arguments in its own type, `Call<ARGS>` over its ArgSpec list, and the
// table's entry takes them from there (`CommandDef::of<body>`), so the table and the body cannot
// disagree. The body reads them through `call.args`, whose every key is checked against ARGS
// when the body compiles: a key the list does not declare, or read as another kind than it is
// declared, does not compile ("argument_not_declared_for_this_command").

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command/args.h"
#include "command/invoke.h"
#include "core/result.h"

namespace pelmor::command {

enum class RunMode {
    Task,     // one task of its own on the runtime; dispatch returns at once
    InPlace,  // to completion on the thread that delivered the invoke
};

// One call as the dispatch hands it to the table's entry; its arguments are read only through
// the body's DeclaredArgs.
struct CommandCall {
    std::string_view name;
    const Args& args;
    const AppHandle& app;
};

using CommandResult = Result<OrderedJson, Error>;
using CommandBody = CommandResult (*)(const CommandCall& call);

// Never defined: a key that a body reads and its arguments do not declare calls it while the key
// is checked at compile time, which is the compiler's refusal.
void argument_not_declared_for_this_command();

// A key of the argument list `Specs` that holds one of `Types`: checked when the body compiles.
template <const auto& Specs, ArgType... Types>
class DeclaredKey {
public:
    template <size_t N>
    consteval DeclaredKey(const char (&key)[N]) : m_key(key, N - 1) {
        for (const ArgSpec& spec : Specs) {
            if (spec.key == m_key && ((spec.type == Types) || ...))
                return;
        }
        argument_not_declared_for_this_command();
    }

    [[nodiscard]] constexpr std::string_view key() const { return m_key; }

private:
    std::string_view m_key;
};

template <auto Body>
CommandResult run_declared(const CommandCall& call);

// The arguments of one call as its body reads them: one reader per kind, each taking only a key
// `Specs` declares with that kind.
template <const auto& Specs>
class DeclaredArgs {
public:
    [[nodiscard]] const std::string& text(DeclaredKey<Specs, ArgType::Text> key) const { return m_args.text(key.key()); }
    [[nodiscard]] std::optional<std::string> optional_text(DeclaredKey<Specs, ArgType::OptionalText> key) const {
        return m_args.optional_text(key.key());
    }
    [[nodiscard]] uint64_t u64(DeclaredKey<Specs, ArgType::U64> key) const { return m_args.u64(key.key()); }
    [[nodiscard]] uint8_t u8(DeclaredKey<Specs, ArgType::U8> key) const { return m_args.u8(key.key()); }
    [[nodiscard]] double f64(DeclaredKey<Specs, ArgType::F64> key) const { return m_args.f64(key.key()); }
    [[nodiscard]] std::optional<uint32_t> optional_u32(DeclaredKey<Specs, ArgType::OptionalU32> key) const {
        return m_args.optional_u32(key.key());
    }
    [[nodiscard]] std::optional<uint16_t> optional_u16(DeclaredKey<Specs, ArgType::OptionalU16> key) const {
        return m_args.optional_u16(key.key());
    }
    // An AnyJson argument, or a Record argument's value (which its record's check has read).
    [[nodiscard]] const nlohmann::json& json(DeclaredKey<Specs, ArgType::AnyJson, ArgType::Record> key) const {
        return m_args.json(key.key());
    }
    // The key-scheme text, or none when absent or null.
    [[nodiscard]] std::optional<std::string> key_scheme(DeclaredKey<Specs, ArgType::OptionalKeyScheme> key) const {
        return m_args.key_scheme(key.key());
    }

private:
    template <auto Body>
    friend CommandResult run_declared(const CommandCall& call);

    explicit DeclaredArgs(const Args& args) : m_args(args) {}
    const Args& m_args;
};

// What a body receives: the command's name, its arguments as `Specs` declares them, and the
// application handle.
template <const auto& Specs>
struct Call {
    std::string_view name;
    DeclaredArgs<Specs> args;
    const AppHandle& app;
};

// The argument list a body names in its type. Only a body of a `Call<...>` has one.
template <typename Body>
struct DeclaredBody;
template <const auto& Specs>
struct DeclaredBody<CommandResult (*)(const Call<Specs>&)> {
    static constexpr const auto& specs = Specs;
};

template <auto Body>
CommandResult run_declared(const CommandCall& call) {
    constexpr const auto& specs = DeclaredBody<decltype(Body)>::specs;
    return Body(Call<specs>{call.name, DeclaredArgs<specs>(call.args), call.app});
}

struct CommandDef {
    std::string_view name;
    RunMode mode;
    std::span<const ArgSpec> args;
    CommandBody body;

    // The entry of `Body` under `name`: its arguments are those the body's type names.
    template <auto Body>
    [[nodiscard]] static consteval CommandDef of(std::string_view name, RunMode mode) {
        return CommandDef{name, mode, std::span<const ArgSpec>(DeclaredBody<decltype(Body)>::specs), &run_declared<Body>};
    }
};

// The answer of a command that answers nothing.
[[nodiscard]] inline CommandResult answer_null() { return OrderedJson(nullptr); }

// True when no name appears twice in a table of named entries (the application's commands, a
// plugin's commands): a second entry of a name would never be reached. Each table asserts it at
// compile time.
template <typename Table>
consteval bool distinct_names(const Table& table) {
    for (auto first = std::begin(table); first != std::end(table); ++first)
        for (auto second = std::next(first); second != std::end(table); ++second)
            if (first->name == second->name)
                return false;
    return true;
}

}  // namespace pelmor::command
