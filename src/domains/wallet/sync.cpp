#include "domains/wallet/sync.h"

#include <iostream>
#include <optional>
#include <vector>

#include "core/text.h"
#include "domains/wallet/db.h"
#include "domains/wallet/errors.h"
#include "platform/sqlite/exclusive_transaction.h"
#include "platform/solana/pubkey.h"
#include "core/warning.h"

namespace pelmor::wallet {

namespace {

// The wallet's stored public key as text, or "Wallet not found".
Result<std::string, WalletError> stored_public_key(sqlite::Connection& connection, std::string_view wallet_id) {
    auto public_key = TRY(db::public_key_of(connection, wallet_id));
    if (!public_key)
        return fail(WalletError::wallet_not_found(shown_value(wallet_id)));
    return std::move(*public_key);
}

Status<WalletError> record_sol_balance(sqlite::Connection& connection, std::string_view wallet_id, uint64_t lamports) {
    TRY(db::upsert_sol_balance(connection, wallet_id, lamports));
    return {};
}

Result<solana::Pubkey, WalletError> parse_wallet_key(std::string_view public_key) {
    auto key = solana::Pubkey::parse(trim_unicode(public_key));
    if (!key)
        return fail(WalletError::internal("Invalid public key"));
    return key.value();
}

}  // namespace

Result<uint64_t, WalletError> sol_balance_of_public_key(const solana::RpcClient& client,
                                                       std::string_view public_key) {
    const solana::Pubkey key = TRY(parse_wallet_key(public_key));
    auto lamports = client.get_balance(key);
    if (!lamports)
        return fail(WalletError::internal(std::string(BALANCE_RPC_PREFIX) + lamports.error().display()));
    return lamports.value();
}

Status<WalletError> sync_wallet_sol_balance_to_db(sqlite::Connection& connection, const solana::RpcClient& client,
                                                  std::string_view wallet_id) {
    const std::string public_key = TRY(stored_public_key(connection, wallet_id));
    const uint64_t lamports = TRY(sol_balance_of_public_key(client, public_key));

    return record_sol_balance(connection, wallet_id, lamports);
}

namespace {

// One wallet of a batch: its id and its stored key parsed, or why the key could not be read.
struct PendingWallet {
    std::string id;
    Result<solana::Pubkey, WalletError> key;
};

// The wallets of one batch, in the order of the walk, holding at most MAX_MULTIPLE_ACCOUNTS keys.
class SnapshotBatch {
public:
    SnapshotBatch(sqlite::Connection& database, const solana::RpcClient& client)
        : m_database(database), m_client(client) {}

    // Reads the wallet's key as the one-wallet path does; the batch is read once it is full.
    void add(const std::string& wallet_id) {
        auto public_key = stored_public_key(m_database, wallet_id);
        auto key = public_key ? parse_wallet_key(public_key.value()) : fail(public_key.error());
        if (key)
            ++m_keys;
        m_wallets.push_back(PendingWallet{wallet_id, std::move(key)});
        if (m_keys == solana::MAX_MULTIPLE_ACCOUNTS)
            flush();
    }

    // Reads the balances of the batch in one request and records them wallet by wallet, with the
    // warning of each wallet that failed. When the request fails, each wallet is read on its own,
    // so a wallet that cannot be read gets the warning the one-wallet path gives it.
    void flush() {
        std::vector<solana::Pubkey> keys;
        for (const auto& wallet : m_wallets)
            if (wallet.key)
                keys.push_back(wallet.key.value());
        std::optional<std::vector<uint64_t>> balances;
        if (!keys.empty()) {
            auto read = m_client.get_multiple_balances(keys);
            if (read)
                balances = std::move(read).value();
        }
        std::vector<Status<WalletError>> recorded;
        if (balances)
            recorded = record_in_one_transaction(*balances);
        size_t next = 0;
        for (const auto& wallet : m_wallets) {
            Status<WalletError> synced;
            if (!wallet.key)
                synced = fail(wallet.key.error());
            else if (!recorded.empty())
                synced = std::move(recorded[next++]);
            else if (balances)
                synced = record_sol_balance(m_database, wallet.id, (*balances)[next++]);
            else
                synced = sync_wallet_sol_balance_to_db(m_database, m_client, wallet.id);
            if (!synced)
                warn("sync_wallet_sol_balance_to_db(" + wallet.id + ") failed: " + synced.error().display());
            // A wallet whose key is no Solana key (another key scheme) has no SOL balance: its
            // warning stays, but it is no wallet that failed to synchronize.
            if (!wallet.key)
                continue;
            ++m_wallets_counted;
            if (!synced && m_failed++ == 0)
                m_first_failure = synced.error().display();
        }
        m_wallets.clear();
        m_keys = 0;
    }

    // Of the wallets with a Solana key flushed so far: how many, how many failed, the first text.
    size_t wallets() const { return m_wallets_counted; }
    size_t failed() const { return m_failed; }
    const std::string& first_failure() const { return m_first_failure; }

private:
    // Writes the balances of the batch's wallets with a key in one transaction and answers how
    // each write went, in their order; empty when the transaction failed, and the rows are then
    // written one by one as before, so each wallet still gets its own warning. One commit per
    // wallet took the connection's mutex a hundred times in a row, 10-20 ms each on a busy disk,
    // and a page's read waited behind the whole run.
    std::vector<Status<WalletError>> record_in_one_transaction(const std::vector<uint64_t>& balances) {
        std::vector<Status<WalletError>> recorded;
        auto committed = sqlite::run_exclusive_transaction(m_database, [&]() -> Status<DbError> {
            recorded.clear();
            size_t next = 0;
            for (const auto& wallet : m_wallets) {
                if (!wallet.key)
                    continue;
                recorded.push_back(record_sol_balance(m_database, wallet.id, balances[next++]));
                // The engine ends the transaction by itself after some failures (a full disk, an
                // I/O error); the writes after it would each commit on their own.
                if (!recorded.back() && !m_database.in_transaction())
                    return fail(DbError::other("the transaction ended after a failed write"));
            }
            return {};
        });
        if (!committed)
            recorded.clear();
        return recorded;
    }

    sqlite::Connection& m_database;
    const solana::RpcClient& m_client;
    std::vector<PendingWallet> m_wallets;
    size_t m_keys = 0;
    size_t m_wallets_counted = 0;
    size_t m_failed = 0;
    std::string m_first_failure;
};

}  // namespace

Status<Error> sync_all_sol_balances(sqlite::Connection& database, const solana::RpcClient& client) {
    // The ids are read to the end before the first write: a cursor left open across the writes
    // would hold a read lock on the file all along, and a writer of another process, waiting for
    // it to go, would keep every one of our writes from waiting (each would fail with "database
    // is locked" and become a warning line).
    std::vector<std::string> wallet_ids;
    auto walked = db::for_each_wallet_id(database, [&wallet_ids](const std::string& wallet_id) {
        wallet_ids.push_back(wallet_id);
    });
    // The balances are read a batch of wallets at a time. The wallets walked before a failing row
    // are still written, as they would be one by one.
    SnapshotBatch batch(database, client);
    for (const std::string& wallet_id : wallet_ids)
        batch.add(wallet_id);
    batch.flush();
    TRY(std::move(walked));
    if (batch.failed() > 0)
        return fail_text(unsynchronized_wallets_text(batch.failed(), batch.wallets(), batch.first_failure()));
    return {};
}

}  // namespace pelmor::wallet
