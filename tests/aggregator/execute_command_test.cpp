// ultra_execute_order against the fake aggregator, with wallets in an unsealed database.
#include <gtest/gtest.h>

#include <algorithm>

#include "aggregator_fixture.h"
#include "testing/unsealed_database.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {
namespace {

using solana::MessageVersion;
using solana::Pubkey;
using testing::ScriptedAnswer;

// The BIP-39 test phrase: published test data, not a user's secret.
constexpr const char* PHRASE =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

Pubkey key_of(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return solana::Keypair::from_seed(seed).pubkey();
}

// An unsigned order transaction in which `signer` signs second (read-only) after a fee payer of
// the aggregator's, as gasless orders are; a version 0 one loads two accounts from a table.
solana::VersionedTransaction order_transaction(const Pubkey& signer, MessageVersion version) {
    solana::VersionedMessage message;
    message.version = version;
    message.header = {2, 1, 1};
    message.static_account_keys = {key_of(50), signer, key_of(51), solana::system_program_id()};
    message.recent_blockhash.bytes.fill(7);
    message.instructions = {{3, {0, 1, 2}, {2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}}};
    if (version == MessageVersion::V0) {
        message.address_table_lookups = {{key_of(52), {3}, {0}}};
        message.instructions.push_back({3, {1, 4, 5}, {1}});
    }
    return solana::VersionedTransaction(message);
}

std::string base64_of(const solana::VersionedTransaction& transaction) {
    return crypto::base64_encode(transaction.serialize());
}

class ExecuteCommand : public testing::UnsealedDatabase {
protected:
    void SetUp() override {
        testing::UnsealedDatabase::SetUp();
        sql(std::string("INSERT INTO boxes (id, title, description) VALUES ('box', 'Box', '');"
                        "INSERT INTO wallet_box_vault (id, box_id, seed_phrase) VALUES ('bv', 'box', '") +
            PHRASE + "');INSERT INTO boxes (id, title, description) VALUES ('watched', 'Watched', '');");
        m_wallet_id = ok("wallet_import_with_secret", {{"boxId", "box"},
                                                       {"title", "signer"},
                                                       {"description", ""},
                                                       {"base58Secret", m_keypair.secret_to_base58()}})["id"]
                          .get<std::string>();
        // Watching the very key that signs does not make its secret usable.
        m_watch_id = ok("wallet_create_watch_only", {{"boxId", "watched"},
                                                     {"title", "watch"},
                                                     {"description", ""},
                                                     {"publicKey", m_keypair.pubkey().to_base58()}})["id"]
                         .get<std::string>();
        m_evm_id = ok("wallet_create",
                      {{"boxId", "box"}, {"title", "evm"}, {"description", ""}, {"keyScheme", "evm_secp256k1"}})["id"].get<std::string>();
        aggregator.server.answer_with(ScriptedAnswer::json(200, R"({"status":"Success","signature":"5sig"})"));
    }
    std::string execute(const std::string& wallet_id, const std::string& transaction, const std::string& request_id = "r-1") {
        return testing::answer_of("ultra_execute_order",
                                  {{"walletId", wallet_id}, {"txBase64", transaction}, {"requestId", request_id}});
    }

    testing::FakeAggregator aggregator;
    solana::Keypair m_keypair = solana::Keypair::generate();
    std::string m_wallet_id, m_watch_id, m_evm_id;
};

TEST_F(ExecuteCommand, SignsTheOrdersTransactionInTheWalletsSlotAndPostsItWithTheRequestId) {
    for (const MessageVersion version : {MessageVersion::V0, MessageVersion::Legacy}) {
        SCOPED_TRACE(version == MessageVersion::V0 ? "v0" : "legacy");
        const solana::VersionedTransaction order = order_transaction(m_keypair.pubkey(), version);
        // The order's transaction and request id as ultra_get_order hands them over.
        aggregator.server.answer_with(ScriptedAnswer::json(
            200, nlohmann::json{{"transaction", base64_of(order)}, {"requestId", "019a-req"}}.dump()));
        const auto fetched = nlohmann::json::parse(testing::answer_of(
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", "In"},
                                {"outputMint", "Out"}, {"amount", 5}}));
        aggregator.server.answer_with(
            ScriptedAnswer::json(200, R"({"status":"Success","signature":"5sig","slot":"9","code":0})"));

        EXPECT_EQ(execute(m_wallet_id, " \n\t" + fetched["transaction"].get<std::string>() + "\r\n ",
                          fetched["requestId"].get<std::string>()),
                  R"({"status":"Success","signature":"5sig","error":null})");

        const auto request = aggregator.server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/ultra/v1/execute");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_FALSE(request.header("User-Agent").has_value());
        const auto body = nlohmann::ordered_json::parse(request.body);
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(request.body, R"({"signedTransaction":")" + body["signedTransaction"].get<std::string>() +
                                    R"(","requestId":"019a-req"})");

        const auto wire = crypto::base64_decode(body["signedTransaction"].get<std::string>()).value();
        const auto sent = solana::VersionedTransaction::deserialize(wire).value();
        EXPECT_TRUE(std::ranges::equal(sent.message_bytes(), order.message_bytes()));
        EXPECT_EQ(sent.signatures()[0], solana::Signature{});  // the fee payer's slot is the aggregator's
        EXPECT_TRUE(solana::verify_signature(m_keypair.pubkey(), sent.message_bytes(), sent.signatures()[1]));
    }
}

TEST_F(ExecuteCommand, SignsWithTheKeyOfTheStoredSecretNotTheStoredPublicKey) {
    sql("UPDATE wallets SET public_key = '" + key_of(60).to_base58() + "' WHERE id = '" + m_wallet_id + "'");
    EXPECT_EQ(execute(m_wallet_id, base64_of(order_transaction(m_keypair.pubkey(), MessageVersion::V0))),
              R"({"status":"Success","signature":"5sig","error":null})");
    EXPECT_EQ(aggregator.server.requests().size(), 1u);
}

TEST_F(ExecuteCommand, RefusesBeforeSendingWhatItCannotSign) {
    const std::string good = base64_of(order_transaction(m_keypair.pubkey(), MessageVersion::V0));
    auto with_tail = crypto::base64_decode(good).value();
    with_tail.push_back(0);
    const std::string not_signer = "sign tx: wallet " + m_keypair.pubkey().to_base58() +
                                   " is not a required signer of the order's transaction";
    // The wallet among the accounts, but not among the signers.
    solana::VersionedMessage reader_only = order_transaction(key_of(61), MessageVersion::Legacy).message();
    reader_only.static_account_keys[2] = m_keypair.pubkey();
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{m_watch_id, good}, "Wallet not found: " + m_watch_id},
        {{"no-such-wallet", good}, "Wallet not found: no-such-wallet"},
        {{" " + m_wallet_id, good}, "Wallet not found:  " + m_wallet_id},
        {{m_wallet_id, base64_of(order_transaction(key_of(61), MessageVersion::V0))}, not_signer},
        {{m_wallet_id, base64_of(solana::VersionedTransaction(reader_only))}, not_signer},
        {{m_wallet_id, ""}, "sign tx: invalid transaction: truncated"},
        {{m_wallet_id, " \t "}, "sign tx: invalid transaction: truncated"},
        {{m_wallet_id, "not base64!"}, "sign tx: the order's transaction is not base64"},
        {{m_wallet_id, crypto::base64_encode(with_tail)}, "sign tx: invalid transaction: trailing bytes"},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(execute(arguments.first, arguments.second), "error: " + expected);
    }
    // An EVM wallet's key is no Solana key pair; the text never shows the key.
    const std::string evm = execute(m_evm_id, good);
    EXPECT_EQ(evm.rfind("error: sign tx: wallet key is not a base58 Solana keypair: ", 0), 0u) << evm;
    EXPECT_EQ(testing::answer_of("ultra_execute_order", {{"walletId", m_wallet_id}, {"txBase64", good}}),
              "error: invalid args `requestId` for command `ultra_execute_order`: command ultra_execute_order "
              "missing required key requestId");
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(ExecuteCommand, WithoutAnUnsealedDatabaseNothingIsSent) {
    session::clear_session();
    EXPECT_EQ(execute(m_wallet_id, base64_of(order_transaction(m_keypair.pubkey(), MessageVersion::V0))),
              std::string("error: ") + NOT_UNSEALED);
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(ExecuteCommand, AnswersTheVerdictOrTheTextOfWhatCameBack) {
    const std::string good = base64_of(order_transaction(m_keypair.pubkey(), MessageVersion::V0));
    const std::string decoding = "error: error decoding response body";
    const std::pair<ScriptedAnswer, std::string> cases[] = {
        {ScriptedAnswer::json(200, R"({"status":"Failed","error":"Slippage exceeded","code":-1006})"),
         R"({"status":"Failed","signature":null,"error":"Slippage exceeded"})"},
        {ScriptedAnswer::json(200, R"(["Success","5sig",null])"), R"({"status":"Success","signature":"5sig","error":null})"},
        {ScriptedAnswer::json(400, R"({"error":"Invalid signed transaction"})"),
         R"(error: Ultra API error: {"error":"Invalid signed transaction"})"},
        {ScriptedAnswer::json(500, ""), "error: Ultra API error: "},
        {ScriptedAnswer::json(200, R"({"signature":"5sig"})"), decoding},
        {ScriptedAnswer::json(200, R"({"status":"Success","status":"Success"})"), decoding},
        {ScriptedAnswer::json(200, R"(["Success"])"), decoding},
        {ScriptedAnswer::json(200, R"({"status":"Success"}])"), decoding},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.body);
        aggregator.server.answer_with(answer);
        EXPECT_EQ(execute(m_wallet_id, good), expected);
    }
    aggregator.server.answer_with(ScriptedAnswer::with(ScriptedAnswer::Behaviour::Close));
    EXPECT_EQ(execute(m_wallet_id, good),
              "error: error sending request for url (" + aggregator.server.origin() + "/ultra/v1/execute)");
}

}  // namespace
}  // namespace pelmor::ultra
