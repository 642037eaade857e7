#include "core/settings.h"

#include <cstdlib>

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

std::filesystem::path data_dir() {
    if (const char* dir = std::getenv("PELMOR_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "com.pelmor";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "com.pelmor";
}

}  // namespace pelmor::settings
