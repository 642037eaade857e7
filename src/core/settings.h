#pragma once
// Settings of the application: compiled-in defaults (CMake cache variables) that an environment
// variable can replace at run time. Tests point every network setting at loopback.
//
// Each accessor reads the environment on every call, so a test can change a setting between
// commands. Thread-safe as long as nobody calls setenv concurrently.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmor::settings {

// Public JSON-RPC endpoints (PELMOR_RPC_DEVNET, PELMOR_RPC_TESTNET, PELMOR_RPC_MAINNET).
[[nodiscard]] std::string rpc_devnet();
[[nodiscard]] std::string rpc_testnet();
[[nodiscard]] std::string rpc_mainnet();

// The swap aggregator's origin, scheme and host without a trailing slash (PELMOR_AGGREGATOR_ORIGIN).
[[nodiscard]] std::string aggregator_origin();

// The updater's manifest endpoint and minisign public key (PELMOR_UPDATE_ENDPOINT, PELMOR_UPDATER_PUBKEY).
[[nodiscard]] std::string update_endpoint();
[[nodiscard]] std::string updater_pubkey();

// The base58 address that receives the SOL transfer's provider fee (PELMOR_FEE_RECEIVER).
[[nodiscard]] std::string fee_receiver();

// The most priority fee, in lamports, that the wallet pays for a swap order's transaction
// (PELMOR_MAX_PRIORITY_FEE_LAMPORTS, decimal digits; default 10,000,000, 0.01 SOL). A value that
// is no such number leaves the default.
[[nodiscard]] uint64_t max_priority_fee_lamports();

// The most slippage, in basis points, that a swap order may carry when its request named none
// (PELMOR_MAX_SLIPPAGE_BPS, decimal digits; default 300). A value that is no such number leaves the
// default.
[[nodiscard]] uint64_t max_slippage_bps();

// The swap programs that an order's transaction may call besides the built-in programs
// (PELMOR_SWAP_PROGRAMS: addresses separated by commas, white space around each ignored; default
// the aggregator's published swap program). The texts are given as written, empty ones left out:
// the order check reads them as addresses.
[[nodiscard]] std::vector<std::string> swap_programs();

// The folder of store.json and of the web view's data (PELMOR_DATA_DIR; default
// $XDG_DATA_HOME/com.pelmor, or ~/.local/share/com.pelmor).
[[nodiscard]] std::filesystem::path data_dir();

}  // namespace pelmor::settings
