#include "domains/box/recovery.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/json_record.h"
#include "core/text.h"
#include "domains/box/db.h"
#include "domains/box/errors.h"
#include "domains/keys/derivation.h"
#include "domains/wallet/db.h"
#include "domains/wallet/manager.h"
#include "platform/crypto/uuid.h"
#include "platform/runtime/runtime.h"
#include "platform/solana/pubkey.h"
#include "platform/sqlite/exclusive_transaction.h"
#include "session/command_steps.h"

namespace pelmor::box {
namespace {

Failure<CryptoError> scan_failure(std::string text) { return fail(CryptoError::other(std::move(text))); }

Status<Error> read_seed_phrase(SeedRecoverRequest& request, const nlohmann::json& value, json_reader::Context) {
    std::string phrase = TRY(json_reader::read_string(value));
    request.seed_phrase = crypto::SecretString::take_from(phrase);
    return {};
}

// The members after the phrase may be left out of an array's end as well as out of an object.
using json_reader::Presence;
using namespace json_reader::fields;
using Request = SeedRecoverRequest;
constexpr json_reader::Field<Request> FIELDS[] = {
    {"title", Presence::Required, set<&Request::title, text>},
    {"description", Presence::Required, set<&Request::description, text>},
    {"seedPhrase", Presence::Required, read_seed_phrase},
    {"passphrase", Presence::Defaulted, set<&Request::passphrase, optional<text>>},
    {"max_accounts", Presence::Defaulted, set<&Request::max_accounts, optional<unsigned_int<uint32_t>>>},
    {"gap_limit", Presence::Defaulted, set<&Request::gap_limit, optional<unsigned_int<uint32_t>>>},
    {"addr_index", Presence::Defaulted, set<&Request::addr_index, optional<unsigned_int<uint32_t>>>},
};

void emit_progress(const command::AppHandle& app, uint32_t current, uint32_t max_accounts, uint64_t found) {
    command::OrderedJson payload = command::OrderedJson::object();
    payload["current_acct"] = current;
    payload["max_accounts"] = max_accounts;
    payload["found_wallets"] = found;
    app.emit(SEED_IMPORT_EVENT, payload);
}

// The box, its vault row, and each wallet with its key row, in one transaction: a failure part
// of the way leaves no box with only some of its wallets and no wallet without its key row (which
// would read as watch-only).
Status<BoxError> write_recovered_box(sqlite::Connection& connection, const SeedRecoverRequest& request,
                                     const std::vector<RecoveredWallet>& wallets, const std::string& box_id) {
    TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
        TRY(db::insert_box(connection, WalletBox{box_id, request.title, request.description}));
        TRY(db::insert_box_vault(connection, crypto::uuid_v4_text(), box_id, trim_unicode(request.seed_phrase.view())));
        size_t n = 1;
        for (const RecoveredWallet& wallet : wallets) {
            const wallet::WalletRecord record{wallet.id, box_id, wallet.public_key, wallet::WalletKeyScheme::SolanaEd25519,
                                              "Recovered " + std::to_string(n++), ""};
            TRY(wallet::db::insert_wallet(connection, record));
            TRY(wallet::db::insert_wallet_vault(connection, crypto::uuid_v4_text(), wallet.id, wallet.derivation_path,
                                                wallet.secret_key.view()));
        }
        return {};
    }));
    return {};
}

constexpr uint32_t BATCH_ACCOUNTS = static_cast<uint32_t>(solana::MAX_MULTIPLE_ACCOUNTS);

struct ScanEntry {
    Result<keys::DerivedKey> derived;
    Result<solana::Pubkey> key;
};

// The indexes the scan reads ahead: their keys, derived in advance, and their balances, read in
// one request. A window ends at the first index whose key cannot be made, so that failure comes
// when the scan reaches the index, as it would have without reading ahead. When the request fails
// the window has no balances and each index is read on its own, with the scan's retry.
class ScanWindow {
public:
    static ScanWindow read(const keys::SolanaWallets& wallets, const solana::RpcClient& client, uint32_t first,
                           uint32_t count) {
        ScanWindow window;
        window.m_first = first;
        std::vector<solana::Pubkey> keys;
        for (auto& derived : wallets.derive_range(first, count)) {
            auto key = derived ? solana::Pubkey::parse(derived.value().public_key)
                               : Result<solana::Pubkey>(fail_text("no key"));
            const bool usable = derived && key;
            if (usable)
                keys.push_back(key.value());
            window.m_entries.push_back(ScanEntry{std::move(derived), std::move(key)});
            if (!usable)
                break;
        }
        if (!keys.empty()) {
            if (auto balances = client.get_multiple_balances(keys))
                window.m_balances = std::move(balances).value();
        }
        return window;
    }

    [[nodiscard]] bool holds(uint32_t index) const { return index >= m_first && index - m_first < m_entries.size(); }
    ScanEntry& at(uint32_t index) { return m_entries[index - m_first]; }
    [[nodiscard]] std::optional<uint64_t> balance(uint32_t index) const {
        if (!m_balances || index - m_first >= m_balances->size())
            return std::nullopt;
        return (*m_balances)[index - m_first];
    }

private:
    uint32_t m_first = 0;
    std::vector<ScanEntry> m_entries;
    std::optional<std::vector<uint64_t>> m_balances;
};

}  // namespace

SeedRecoverRequest SeedRecoverRequest::clone() const {
    SeedRecoverRequest copy;
    copy.title = title;
    copy.description = description;
    copy.seed_phrase = seed_phrase.clone();
    copy.passphrase = passphrase;
    copy.max_accounts = max_accounts;
    copy.gap_limit = gap_limit;
    copy.addr_index = addr_index;
    return copy;
}

Result<SeedRecoverRequest> read_seed_recover_request(const nlohmann::json& value) {
    return json_reader::read_record<SeedRecoverRequest>(value, "SeedRecoverRequest", FIELDS);
}

const json_reader::RecordArgument SEED_RECOVER_REQUEST_ARGUMENT{json_reader::check_reads<read_seed_recover_request>,
                                                                json_reader::members_of<FIELDS>};

Result<std::vector<RecoveredWallet>, BoxError> scan_seed_accounts(const solana::RpcClient& client,
                                                                 const SeedRecoverRequest& request,
                                                                 const command::AppHandle& app,
                                                                 const ScanSettings& settings) {
    const std::string_view phrase = trim_unicode(request.seed_phrase.view());
    if (phrase.empty())
        return scan_failure("seed phrase must not be empty");
    const uint32_t max_accounts = request.max_accounts.value_or(DEFAULT_MAX_ACCOUNTS);
    const uint32_t gap_limit = request.gap_limit.value_or(DEFAULT_GAP_LIMIT);

    const auto started = settings.now();

    std::vector<RecoveredWallet> found;
    // One seed for the whole scan, made when the first index is derived: a scan that ends
    // before deriving anything (no accounts, a gap limit of 0, the budget) never checks the
    // phrase, and a bad phrase fails after the first progress event.
    std::optional<keys::SolanaWallets> wallets;
    ScanWindow window;
    uint32_t empty_run = 0;
    for (uint32_t index = 0; index < max_accounts; ++index) {
        emit_progress(app, index, max_accounts, found.size());
        if (empty_run >= gap_limit)
            break;
        // Checked only between indexes: a request in flight is never interrupted.
        if (settings.now() - started > settings.budget)
            return scan_failure("seed scan exceeded global budget");

        if (!wallets) {
            auto prepared = keys::SolanaWallets::from_phrase(phrase);
            if (!prepared)
                return scan_failure(prepared.error().display());
            wallets.emplace(std::move(prepared).value());
        }
        if (!window.holds(index))
            window = ScanWindow::read(*wallets, client, index, std::min(max_accounts - index, BATCH_ACCOUNTS));
        ScanEntry& entry = window.at(index);
        if (!entry.derived)
            return scan_failure(entry.derived.error().display());
        if (!entry.key)
            return scan_failure(entry.key.error().display());

        std::optional<uint64_t> balance = window.balance(index);
        if (!balance) {
            auto single = client.get_balance(entry.key.value());
            if (!single) {
                runtime::pause(settings.retry_pause);
                single = client.get_balance(entry.key.value());
                if (!single) {
                    runtime::pause(settings.retry_pause);
                    // The cause (a node that could not be reached, a node's error) is the second
                    // request's; the user needs it to know whether to try again.
                    return scan_failure(std::string(SCAN_BALANCE_PREFIX) + single.error().message);
                }
            }
            balance = single.value();
        }
        if (*balance > 0) {
            found.push_back(RecoveredWallet{crypto::uuid_v4_text(), entry.derived.value().public_key,
                                            std::move(entry.derived.value().secret_key), keys::solana_derivation_path(index)});
            empty_run = 0;
        } else {
            ++empty_run;
        }
    }
    if (found.empty())
        return scan_failure("no wallets found");
    return found;
}

Result<RecoveredBox> import_box_from_seed(const command::AppHandle& app, sqlite::Connection& connection,
                                          const solana::RpcClient& client, const SeedRecoverRequest& request) {
    const std::vector<RecoveredWallet> wallets = TRY(scan_seed_accounts(client, request, app));

    RecoveredBox recovered{crypto::uuid_v4_text(), wallets.size(), {}};
    TRY(write_recovered_box(connection, request, wallets, recovered.box_id));
    // A phrase that another box holds too gives wallets that exist there already: the answer names
    // them, so that the page says so.
    std::vector<std::string> keys;
    for (const RecoveredWallet& wallet : wallets)
        keys.push_back(wallet.public_key);
    recovered.in_other_boxes = wallet::wallets_of_keys_in_other_boxes(connection, keys, recovered.box_id);
    return recovered;
}

}  // namespace pelmor::box
