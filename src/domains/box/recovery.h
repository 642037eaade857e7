#pragma once
// Recovery of a box from a seed phrase the user already has: the phrase's Solana accounts are
// scanned on the chain (index 0, 1, 2, ...), the funded ones kept, and a new box is written with
// the phrase in its vault and one wallet per funded account.
//
// The scan reports "seed-import-progress"; the rows are written afterwards through the box and wallet stores, all in
// one transaction. The phrase and the derived secret keys stay in wiped storage and never reach
// an error text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command/command.h"
#include "core/errors.h"
#include "core/json_record.h"
#include "core/result.h"
#include "domains/box/errors.h"
#include "domains/wallet/records.h"
#include "platform/crypto/secret_string.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::box {

inline constexpr std::string_view SEED_IMPORT_EVENT = "seed-import-progress";
inline constexpr uint32_t DEFAULT_MAX_ACCOUNTS = 60;
inline constexpr uint32_t DEFAULT_GAP_LIMIT = 5;
// The beginning of a balance the scan could not read, which the page reads to tell a node that
// could not be reached (app/error_prefixes.h).
inline constexpr std::string_view SCAN_BALANCE_PREFIX = "rpc get_balance failed: ";

// The command's `payload`. `passphrase` and `addr_index` are accepted and not used.
struct SeedRecoverRequest {
    std::string title;
    std::string description;
    crypto::SecretString seed_phrase;
    std::optional<std::string> passphrase;
    std::optional<uint32_t> max_accounts;
    std::optional<uint32_t> gap_limit;
    std::optional<uint32_t> addr_index;

    [[nodiscard]] SeedRecoverRequest clone() const;
};

// Reads the payload: an object by member name (other keys ignored) or an array of 3 to 7 values
// in declared order. Failures are the JSON reader's texts.
[[nodiscard]] Result<SeedRecoverRequest> read_seed_recover_request(const nlohmann::json& value);
// The payload as a command argument: its reader and its members (the command table's).
extern const json_reader::RecordArgument SEED_RECOVER_REQUEST_ARGUMENT;

struct RecoveredWallet {
    std::string id;
    std::string public_key;
    crypto::SecretString secret_key;
    std::string derivation_path;
};

// The scan's clock and pauses; tests shorten them.
struct ScanSettings {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::nanoseconds budget = std::chrono::seconds(12);
    std::chrono::milliseconds retry_pause{120};
};

// The scan itself; blocks its thread on the network. Fails with BoxError Crypto texts ("seed
// phrase must not be empty", "seed scan exceeded global budget", the derivation's text, "rpc
// get_balance failed: " and the client's text of the last request, "no wallets found").
[[nodiscard]] Result<std::vector<RecoveredWallet>, BoxError> scan_seed_accounts(const solana::RpcClient& client,
                                                                               const SeedRecoverRequest& request,
                                                                               const command::AppHandle& app,
                                                                               const ScanSettings& settings = {});

// The box `import_box_from_seed_cmd` made: its id and how many wallets it holds.
struct RecoveredBox {
    std::string box_id;
    size_t wallet_count = 0;
    // The wallets of other boxes that hold a recovered key; none when they could not be read.
    std::optional<std::vector<wallet::WalletWithBox>> in_other_boxes;
};

// Scans the phrase through `client`, then writes the box and its
// wallets to `connection`.
[[nodiscard]] Result<RecoveredBox> import_box_from_seed(const command::AppHandle& app, sqlite::Connection& connection,
                                                        const solana::RpcClient& client,
                                                        const SeedRecoverRequest& request);

}  // namespace pelmor::box
