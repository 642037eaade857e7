// The guard of the sends kept until they are settled: which send holds which, the check and the
// record of concurrent sends of one signer, and the guard failing closed when its records cannot
// be read or written (through the database itself: a dropped table, no unsealed database).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "domains/transaction/held_sends.h"
#include "domains/transaction/manager.h"
#include "domains/transaction/pending.h"
#include "domains/transaction/transfer_log.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "session/global_session.h"
#include "testing/memory_session.h"

namespace pelmor::transaction {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view MINT = "PeLMint1111111111111111111111111111111111111";
constexpr std::string_view OTHER_MINT = "OtherMint11111111111111111111111111111111111";

// A transaction paid and signed by `payer`, as the hooks see it right before it goes out.
solana::Transaction signed_by(const solana::Keypair& payer) {
    const solana::Instruction pay = solana::system::transfer(payer.pubkey(), solana::Keypair::generate().pubkey(), 1);
    const std::array<const solana::Keypair*, 1> signers = {&payer};
    return solana::Transaction::build_and_sign(std::span(&pay, 1), signers, solana::Hash{}).value();
}

class HeldSendsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = testing::install_memory_session();
        ASSERT_NE(m_db, nullptr);
    }
    void TearDown() override { session::clear_session(); }

    // Runs the keep hook of a send described by `description` to `cluster`, signed by `payer`, as
    // sign_and_send would right before the send; answers the signature kept, or the refusal.
    static Result<std::string> keep(const solana::Keypair& payer, SendDescription description,
                                    const std::string& cluster = "devnet") {
        const solana::SendHooks hooks = keeping_send("test_command", cluster, std::move(description));
        const solana::Transaction transaction = signed_by(payer);
        const solana::Sending sending{transaction.signature(), 1'000};
        TRY(hooks.keep(sending, transaction));
        return transaction.signature().to_base58();
    }
    static SendDescription minting(std::string_view mint) {
        return {SendKind::MintMore, std::string(mint), {{"mint", mint}, {"amount", "100"}}};
    }
    int64_t rows(const std::string& table) const {
        return m_db->query_one("SELECT COUNT(*) FROM " + table, {}, [](const sqlite::Row& row) { return row.int64(0); })
            .value();
    }

    sqlite::Connection* m_db = nullptr;
};

// While a send may still land, the next one of its kind by its signer for its subject on its
// cluster is refused with the first one's signature; any other send goes out.
TEST_F(HeldSendsTest, ASendHoldsOnlyTheSameKindBySameSignerForSameSubjectOnSameCluster) {
    const solana::Keypair signer = solana::Keypair::generate();
    const std::string first = keep(signer, minting(MINT)).value();
    const std::string refusal = "an earlier send may still land (minting more of mint " + std::string(MINT) +
                                " by this wallet): its outcome is unknown (signature " + first +
                                "); no other such send is made until that one is settled (finalized, or expired "
                                "without landing)";
    auto again = keep(signer, minting(MINT));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), refusal);

    const solana::Keypair other_signer = solana::Keypair::generate();
    struct Case {
        const char* name;
        const solana::Keypair* payer;
        SendDescription description;
        std::string cluster;
    };
    const Case not_held[] = {
        {"another mint", &signer, minting(OTHER_MINT), "devnet"},
        {"another signer", &other_signer, minting(MINT), "devnet"},
        {"another kind", &signer, {SendKind::MintAuthority, std::string(MINT), ordered_json::object()}, "devnet"},
        {"another cluster", &signer, minting(MINT), "testnet"},
    };
    for (const Case& c : not_held) {
        SCOPED_TRACE(c.name);
        auto kept = keep(*c.payer, c.description, c.cluster);
        EXPECT_TRUE(kept) << kept.error().display();
    }
    // Kept with what the page shows.
    const auto kept = pending_sends_of(signer.pubkey().to_base58(), "devnet").value();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].signature, first);
    EXPECT_EQ(kept[0].hold.subject, MINT);
    EXPECT_EQ(kept[0].details, (ordered_json{{"mint", MINT}, {"amount", "100"}}));
}

// Forgotten once its outcome is known: after a failure that nothing landed, and after the
// confirmation; the next send of its hold goes out then.
TEST_F(HeldSendsTest, AFailedOrConfirmedSendNoLongerHolds) {
    const solana::Keypair signer = solana::Keypair::generate();
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "failed");
        const solana::SendHooks hooks = keeping_send("test_command", "devnet", minting(MINT));
        const solana::Transaction transaction = signed_by(signer);
        ASSERT_TRUE(hooks.keep(solana::Sending{transaction.signature(), 1'000}, transaction));
        EXPECT_FALSE(keep(signer, minting(MINT)));
        (confirmed ? hooks.confirmed : hooks.failed)(transaction.signature());
        EXPECT_EQ(rows("pending_sends"), 0);
    }
    EXPECT_TRUE(keep(signer, minting(MINT)));
}

// A guard that cannot read or write its records refuses: the send does not go out.
TEST_F(HeldSendsTest, AGuardThatCannotReadItsRecordsRefuses) {
    const solana::Keypair signer = solana::Keypair::generate();
    ASSERT_TRUE(m_db->execute_batch("DROP TABLE pending_sends; DROP TABLE pending_transfers"));
    auto send = keep(signer, minting(MINT));
    ASSERT_FALSE(send);
    EXPECT_EQ(send.error().display(),
              "the transaction was not sent: it could not be kept among the pending sends, where it must be while its "
              "outcome is unknown (SQLite failure: `no such table: pending_sends`)");

    OutgoingTransfer transfer;
    transfer.signature = "sig-1";
    transfer.from = signer.pubkey().to_base58();
    transfer.cluster = "devnet";
    EXPECT_EQ(unsettled_transfer_refusal(transfer.from, "devnet"),
              "no transfer is sent while it cannot be known whether an earlier one from this wallet may still land: "
              "the pending transfers could not be read (SQLite failure: `no such table: pending_transfers`)");
    auto kept = keep_pending_transfer(transfer, 1'000);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().display(),
              "the transfer was not sent: it could not be kept among the pending transfers, where it must be while its "
              "outcome is unknown (SQLite failure: `no such table: pending_transfers`)");

    // Without an unsealed database nothing can be known either.
    session::clear_session();
    send = keep(signer, minting(MINT));
    ASSERT_FALSE(send);
    EXPECT_EQ(send.error().display(),
              "the transaction was not sent: it could not be kept among the pending sends, where it must be while its "
              "outcome is unknown (This App hasn't been unsealed yet. ??????"
              ")");
    ASSERT_TRUE(unsettled_transfer_refusal(transfer.from, "devnet"));
    EXPECT_FALSE(keep_pending_transfer(transfer, 1'000));
}

// Sends of one signer started together, on as many threads: the check and the record of each are
// one step, so exactly one is kept and every other is refused with its signature.
TEST_F(HeldSendsTest, OfSendsStartedTogetherByOneSignerOnlyOneIsKept) {
    constexpr size_t SENDS = 8;
    const solana::Keypair signer = solana::Keypair::generate();
    std::vector<solana::Transaction> transactions;
    for (size_t i = 0; i < SENDS; ++i)
        transactions.push_back(signed_by(signer));
    std::atomic<size_t> ready = 0;
    const auto start_together = [&] {
        ++ready;
        while (ready.load() < SENDS)
            std::this_thread::yield();
    };

    std::vector<std::future<Status<Error>>> sends;
    for (size_t i = 0; i < SENDS; ++i) {
        sends.push_back(std::async(std::launch::async, [&, i] {
            const solana::SendHooks hooks = keeping_send("test_command", "devnet", minting(MINT));
            start_together();
            return hooks.keep(solana::Sending{transactions[i].signature(), 1'000}, transactions[i]);
        }));
    }
    std::vector<Status<Error>> outcomes;
    for (auto& send : sends)
        outcomes.push_back(send.get());
    ASSERT_EQ(rows("pending_sends"), 1);
    const std::string kept = pending_sends_of(signer.pubkey().to_base58(), "devnet").value().at(0).signature;
    for (const auto& outcome : outcomes) {
        if (!outcome) {
            EXPECT_NE(outcome.error().display().find("(signature " + kept + ")"), std::string::npos)
                << outcome.error().display();
        }
    }
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.ok(); }), 1);

    // The same for transfers of one payer.
    ready = 0;
    std::vector<std::future<Status<Error>>> transfers;
    for (size_t i = 0; i < SENDS; ++i) {
        transfers.push_back(std::async(std::launch::async, [&, i] {
            OutgoingTransfer transfer;
            transfer.signature = "transfer-" + std::to_string(i);
            transfer.from = signer.pubkey().to_base58();
            transfer.cluster = "devnet";
            start_together();
            return keep_pending_transfer(transfer, 1'000);
        }));
    }
    size_t kept_transfers = 0;
    for (auto& transfer : transfers)
        kept_transfers += transfer.get().ok() ? 1 : 0;
    EXPECT_EQ(kept_transfers, 1u);
    EXPECT_EQ(rows("pending_transfers"), 1);
}

}  // namespace
}  // namespace pelmor::transaction
