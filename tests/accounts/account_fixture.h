/*
 * Gives account tests a seeded database and a chain endpoint, then lets them run commands and
 * compare what was answered with what was stored. SetUp must finish first, because the helpers
 * that read or write rows go through m_db and send goes through m_url. A test typically adds
 * wallets and mints, puts the chain in the state it needs with send, calls invoke, and checks the
 * result with stored or count. Commands reach the same database and chain through the global
 * session, not through the fixture's members.
 */
#pragma once
// A database in memory with boxes and wallets, installed as the session's connection, and the
// session's RPC URL on a private path of the local test chain.

#include <gtest/gtest.h>

#include "testing/memory_session.h"

#include <optional>
#include <string>

#include "testing/dispatch.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"
#include "schema/migrations.h"
#include "session/global_session.h"
#include "test_chain.h"

namespace pelmor::account::testing {

// One row of the accounts table as read by stored. It is filled by position, so the field order
// must match the column order of that SELECT.
struct StoredAccount {
    std::string id;
    std::string wallet_id;
    std::string mint_address;
    std::string program;
    int64_t raw_balance = 0;
    int64_t decimals = 0;
    int64_t is_frozen = 0;
    std::string origin;
    int64_t created_at = 0;
};

class AccountChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The session must exist before the RPC URL is set on it and before exec uses the
        // connection.
        m_db = pelmor::testing::install_memory_session();
        ASSERT_NE(m_db, nullptr);
        m_url = test_chain::new_url("devnet");
        session::set_session_rpc_url(m_url);
        exec("INSERT INTO boxes (id, title) VALUES ('box1', 'One'), ('box2', 'Two')");
    }
    void TearDown() override { session::clear_session(); }

    // A failed assertion here returns from exec only. The calling helper carries on, though the
    // test is marked as failed.
    void exec(std::string_view sql, sqlite::Params params = {}) const {
        auto changed = m_db->execute(sql, params);
        ASSERT_TRUE(changed.ok()) << changed.error().display();
    }
    // Reads column 0 of the row as an integer, so the query should yield a single number, such as
    // SELECT COUNT(*).
    int64_t count(std::string_view sql, sqlite::Params params = {}) const {
        return m_db->query_one(sql, params, [](const sqlite::Row& row) { return row.int64(0); }).value();
    }

    // A wallet row, with a vault row holding the keypair's secret when one is given.
    void add_wallet(const std::string& id, const std::string& public_key, const solana::Keypair* keys = nullptr,
                    const std::string& box = "box1") const {
        // Parameter ?1 is bound twice, so the wallet's title equals its id.
        exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES (?1, ?2, ?3, ?1)", {id, box, public_key});
        if (keys != nullptr) {
            const std::string secret = pelmor::testing::secret_base58(*keys);
            exec("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES (?1, ?1, '', ?2)",
                 {id, secret});
        }
    }
    void add_mint(const std::string& symbol, const solana::Pubkey& address, int64_t decimals) const {
        const std::string text = address.to_base58();
        exec("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?1, ?3)", {text, symbol, decimals});
    }

    // Looks up by wallet and token account address together; the result is empty when no row
    // matches.
    std::optional<StoredAccount> stored(const std::string& wallet_id, const solana::Pubkey& ata) const {
        const std::string address = ata.to_base58();
        return m_db
            ->query_optional("SELECT id, wallet_id, mint_address, program, raw_balance, decimals, is_frozen, origin, "
                             "created_at FROM accounts WHERE wallet_id = ?1 AND ata_address = ?2",
                             {wallet_id, address},
                             [](const sqlite::Row& row) -> Result<StoredAccount, DbError> {
                                 // TRY leaves the lambda with the error of the first column that
                                 // cannot be read.
                                 return StoredAccount{TRY(row.text(0)),  TRY(row.text(1)),  TRY(row.text(2)),
                                                      TRY(row.text(3)),  TRY(row.int64(4)), TRY(row.int64(5)),
                                                      TRY(row.int64(6)), TRY(row.text(7)),  TRY(row.int64(8))};
                             })
            .value();
    }

    // Signs and sends instructions straight to the chain (set-up steps, not the code under test).
    void send(std::vector<solana::Instruction> instructions, const solana::Keypair& signer) const {
        // The only signature supplied is this one, so the instructions must not require another
        // signer.
        const solana::Keypair* signers[] = {&signer};
        auto signature = solana::sign_and_send(test_chain::client(m_url), instructions, signers, solana::SendTexts{});
        ASSERT_TRUE(signature.ok()) << signature.error().message;
    }

    struct Outcome {
        std::string answer;  // the JSON text, or the error text
        bool ok = false;
        std::vector<std::string> stages;
        std::string stderr_text;
    };
    // Runs a command through dispatch and collects its answer, its stages and standard error.
    static Outcome invoke(const std::string& name, const std::string& arguments) {
        ::testing::internal::CaptureStderr();
        auto outcome = pelmor::testing::invoke_and_wait(name, arguments);
        Outcome result;
        // Capture ends before the early return below, since GoogleTest allows just one stderr
        // capture at a time.
        result.stderr_text = ::testing::internal::GetCapturedStderr();
        // Without an answer, ok stays false and stages stays empty, even if events arrived.
        if (!outcome.answer) {
            result.answer = "no answer";
            return result;
        }
        result.ok = outcome.answer->ok;
        result.answer = outcome.answer->ok ? outcome.answer->value.dump() : outcome.answer->error;
        // Keeps arrival order from the events list and joins name and payload: event "progress"
        // with payload "signing" becomes "progress:signing". The payload must be a JSON string.
        for (const auto& [event, payload] : outcome.events)
            result.stages.push_back(event + ":" + payload.get<std::string>());
        return result;
    }

    // Borrowed from install_memory_session; the fixture does not delete it.
    sqlite::Connection* m_db = nullptr;
    std::string m_url;
};

}  // namespace pelmor::account::testing
