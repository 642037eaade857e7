#include "core/settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "pelmor/settings_defaults.h"

namespace pelmor::settings {
namespace {

std::string from_env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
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

uint64_t max_priority_fee_lamports() {
    const auto read = [](std::string_view text) -> std::optional<uint64_t> {
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    };
    const uint64_t fallback = read(PELMOR_DEFAULT_MAX_PRIORITY_FEE_LAMPORTS).value_or(10'000'000);
    return read(from_env("PELMOR_MAX_PRIORITY_FEE_LAMPORTS", PELMOR_DEFAULT_MAX_PRIORITY_FEE_LAMPORTS)).value_or(fallback);
}

std::filesystem::path data_dir() {
    if (const char* dir = std::getenv("PELMOR_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "com.pelmor";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "com.pelmor";
}

}  // namespace pelmor::settings
