/*
 * Resolves settings by taking an environment variable when it is set and not empty, and a
 * compiled-in default otherwise. The text settings return that string unchecked, while the counts
 * and the program list parse it further. The data folder has its own chain of variables. No state
 * is kept between calls.
 */
#include "core/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "pelmor/settings_defaults.h"

namespace pelmor::settings {
namespace {

std::string from_env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so exporting a name with no value cannot blank a setting.
    if (value != nullptr && *value != '\0')
        return value;
    return fallback;
}

}  // namespace

std::string rpc_devnet() { return from_env("PELMOR_RPC_DEVNET", PELMOR_DEFAULT_RPC_DEVNET); }
std::string rpc_testnet() { return from_env("PELMOR_RPC_TESTNET", PELMOR_DEFAULT_RPC_TESTNET); }
std::string rpc_mainnet() { return from_env("PELMOR_RPC_MAINNET", PELMOR_DEFAULT_RPC_MAINNET); }
std::string aggregator_origin() { return from_env("PELMOR_AGGREGATOR_ORIGIN", PELMOR_DEFAULT_AGGREGATOR_ORIGIN); }
std::string update_endpoint() { return from_env("PELMOR_UPDATE_ENDPOINT", PELMOR_DEFAULT_UPDATE_ENDPOINT); }
std::string updater_pubkey() { return from_env("PELMOR_UPDATER_PUBKEY", PELMOR_DEFAULT_UPDATER_PUBKEY); }
std::string fee_receiver() { return from_env("PELMOR_FEE_RECEIVER", PELMOR_DEFAULT_FEE_RECEIVER); }

namespace {

std::optional<uint64_t> read_count(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end check refuses "300x"
    // rather than reading 300. A sign, a leading space or a number beyond 64 bits gives none too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A count setting: the variable's value when it is decimal digits, else the compiled-in default.
uint64_t count_setting(const char* name, const char* compiled, uint64_t fallback) {
    // With "abc" in the variable and "300" compiled in, the first read fails and the second gives
    // 300; `fallback` counts only when the compiled text is no number either.
    return read_count(from_env(name, compiled)).value_or(read_count(compiled).value_or(fallback));
}

}  // namespace

uint64_t max_priority_fee_lamports() {
    return count_setting("PELMOR_MAX_PRIORITY_FEE_LAMPORTS", PELMOR_DEFAULT_MAX_PRIORITY_FEE_LAMPORTS, 10'000'000);
}

uint64_t max_slippage_bps() { return count_setting("PELMOR_MAX_SLIPPAGE_BPS", PELMOR_DEFAULT_MAX_SLIPPAGE_BPS, 300); }

std::vector<std::string> swap_programs() {
    const std::string list = from_env("PELMOR_SWAP_PROGRAMS", PELMOR_DEFAULT_SWAP_PROGRAMS);
    std::vector<std::string> programs;
    size_t start = 0;
    // `<=` lets the last entry end at the end of the text: "A, B," gives "A", "B" and an empty
    // entry that is dropped, then `start` is 6, past the size of 5.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        std::string_view entry(list.data() + start, comma - start);
        // The cast matters because isspace is undefined for negative char values.
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front())))
            entry.remove_prefix(1);
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back())))
            entry.remove_suffix(1);
        if (!entry.empty())
            programs.emplace_back(entry);
        start = comma + 1;
    }
    return programs;
}

std::filesystem::path data_dir() {
    // This folder is taken as it is, with no "com.pelmor" added.
    if (const char* dir = std::getenv("PELMOR_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "com.pelmor";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "com.pelmor";
}

}  // namespace pelmor::settings
