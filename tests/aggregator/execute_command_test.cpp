// ultra_execute_order against the fake aggregator, with wallets in an unsealed database and the
// session's RPC node on the local test chain, which previews each order's transaction.
#include <gtest/gtest.h>

#include <algorithm>

#include "aggregator_fixture.h"
#include "test_chain.h"
#include "testing/unsealed_database.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"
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

// The wrapped-SOL mint, the input of the orders below unless a case says otherwise.
const std::string SOL = solana::native_mint_id().to_base58();

std::vector<uint8_t> lookup_table_data(std::span<const Pubkey> addresses) {
    std::vector<uint8_t> data(56, 0);
    data[0] = 1;  // a lookup table, never deactivated
    std::fill(data.begin() + 4, data.begin() + 12, 0xff);
    for (const auto& address : addresses)
        data.insert(data.end(), address.bytes.begin(), address.bytes.end());
    return data;
}

// A lookup table on the chain holding `addresses`.
Pubkey put_lookup_table(const std::string& url, std::span<const Pubkey> addresses) {
    const Pubkey table = solana::Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount",
                        {table.to_base58(),
                         {{"lamports", 10'000'000},
                          {"data", crypto::base64_encode(lookup_table_data(addresses))},
                          {"owner", "AddressLookupTab1e1111111111111111111111111"}}});
    return table;
}

std::vector<uint8_t> transfer_data(uint64_t lamports) {
    std::vector<uint8_t> data = {2, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(lamports >> (8 * i)));
    return data;
}

// An unsigned order transaction in which `signer` signs second (read-only) after the
// aggregator's fee payer, as gasless orders are: the fee payer pays `recipient`; a version 0 one
// also pays an account it loads from `table` (whose first address is writable, second read-only).
solana::VersionedTransaction order_transaction(const Pubkey& fee_payer, const Pubkey& signer, const Pubkey& recipient,
                                               MessageVersion version, const std::optional<Pubkey>& table = {}) {
    solana::VersionedMessage message;
    message.version = version;
    message.header = {2, 1, 1};
    message.static_account_keys = {fee_payer, signer, recipient, solana::system_program_id()};
    message.recent_blockhash.bytes.fill(7);
    message.instructions = {{3, {0, 2}, transfer_data(1'000'000)}};
    if (version == MessageVersion::V0 && table) {
        message.address_table_lookups = {{*table, {0}, {1}}};
        message.instructions.push_back({3, {0, 4}, transfer_data(2'000'000)});
    }
    return solana::VersionedTransaction(message);
}

// The order as the aggregator gives it: its input, transaction and request id.
std::string order_body(const std::string& transaction, const std::string& request_id,
                       const std::string& input_mint = SOL, const std::string& in_amount = "10000000") {
    return nlohmann::json{{"inputMint", input_mint}, {"inAmount", in_amount}, {"transaction", transaction},
                          {"requestId", request_id}}
        .dump();
}

std::string base64_of(const solana::VersionedTransaction& transaction) {
    return crypto::base64_encode(transaction.serialize());
}

class ExecuteCommand : public testing::UnsealedDatabase {
protected:
    void SetUp() override {
        testing::UnsealedDatabase::SetUp();
        m_url = test_chain::new_url("devnet");
        session::set_session_rpc_url(m_url);
        test_chain::airdrop(m_url, m_keypair.pubkey(), WALLET_LAMPORTS);
        test_chain::airdrop(m_url, m_recipient, 1'000'000'000);
        test_chain::airdrop(m_url, m_loaded, 1'000'000'000);
        const Pubkey table_addresses[] = {m_loaded, key_of(53)};
        m_table = put_lookup_table(m_url, table_addresses);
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
    // Fetches `body` as an order through ultra_get_order, then lets the aggregator answer the
    // execution with `verdict`.
    void fetch_order(const std::string& body, const std::string& verdict = R"({"status":"Success","signature":"5sig"})") {
        aggregator.server.answer_with(ScriptedAnswer::json(200, body));
        const std::string fetched = testing::answer_of(
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", SOL},
                                {"outputMint", "Out"}, {"amount", 5}});
        ASSERT_EQ(fetched.rfind("error", 0), std::string::npos) << fetched;
        aggregator.server.answer_with(ScriptedAnswer::json(200, verdict));
    }
    // A transaction that the fee payer pays for, with the wallet as read-only second signer.
    std::string gasless_order(MessageVersion version = MessageVersion::V0) {
        return base64_of(order_transaction(m_fee_payer.pubkey(), m_keypair.pubkey(), m_recipient, version, m_table));
    }
    size_t executions() const {
        const auto requests = aggregator.server.requests();
        return static_cast<size_t>(std::ranges::count(requests, std::string("POST"), &testing::RecordedRequest::method));
    }

    static constexpr uint64_t WALLET_LAMPORTS = 5'000'000'000;
    testing::FakeAggregator aggregator;
    solana::Keypair m_keypair = solana::Keypair::generate();
    std::string m_url;
    solana::Keypair m_fee_payer = test_chain::funded_keypair(test_chain::base_url() + "/devnet/fee-payers");
    Pubkey m_recipient = solana::Keypair::generate().pubkey();
    Pubkey m_loaded = solana::Keypair::generate().pubkey();
    Pubkey m_table;
    std::string m_wallet_id, m_watch_id, m_evm_id;
};

TEST_F(ExecuteCommand, SignsTheOrdersTransactionInTheWalletsSlotAndPostsItWithTheRequestId) {
    for (const MessageVersion version : {MessageVersion::V0, MessageVersion::Legacy}) {
        SCOPED_TRACE(version == MessageVersion::V0 ? "v0" : "legacy");
        const solana::VersionedTransaction order =
            order_transaction(m_fee_payer.pubkey(), m_keypair.pubkey(), m_recipient, version, m_table);
        // The order's transaction and request id as ultra_get_order hands them over.
        aggregator.server.answer_with(ScriptedAnswer::json(200, order_body(base64_of(order), "019a-req")));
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
    fetch_order(order_body(gasless_order(), "r-1"));
    EXPECT_EQ(execute(m_wallet_id, gasless_order()), R"({"status":"Success","signature":"5sig","error":null})");
    EXPECT_EQ(executions(), 1u);
}

TEST_F(ExecuteCommand, RefusesBeforeSendingWhatItCannotSign) {
    const std::string good = gasless_order();
    auto with_tail = crypto::base64_decode(good).value();
    with_tail.push_back(0);
    const std::string not_signer = "sign tx: wallet " + m_keypair.pubkey().to_base58() +
                                   " is not a required signer of the order's transaction";
    // The wallet among the accounts, but not among the signers.
    solana::VersionedMessage reader_only =
        order_transaction(m_fee_payer.pubkey(), key_of(61), m_keypair.pubkey(), MessageVersion::Legacy).message();
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{m_watch_id, good}, "Wallet not found: " + m_watch_id},
        {{"no-such-wallet", good}, "Wallet not found: no-such-wallet"},
        {{" " + m_wallet_id, good}, "Wallet not found:  " + m_wallet_id},
        {{m_wallet_id, base64_of(order_transaction(m_fee_payer.pubkey(), key_of(61), m_recipient, MessageVersion::V0))},
         not_signer},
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
    EXPECT_EQ(execute(m_wallet_id, gasless_order()), std::string("error: ") + NOT_UNSEALED);
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(ExecuteCommand, AnswersTheVerdictOrTheTextOfWhatCameBack) {
    const std::string good = gasless_order();
    fetch_order(order_body(good, "r-1"));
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


// Builds order transactions from instructions on the chain's latest blockhash, partly signed by
// the aggregator's side as its orders come.
solana::VersionedTransaction build_order(const std::string& url, std::span<const solana::Instruction> instructions,
                                         const Pubkey& fee_payer, MessageVersion version,
                                         std::initializer_list<const solana::Keypair*> presigners = {}) {
    const auto compiled =
        solana::Message::compile(instructions, fee_payer, test_chain::client(url).get_latest_blockhash().value()).value();
    solana::VersionedMessage message;
    message.version = version;
    message.header = compiled.header;
    message.static_account_keys = compiled.account_keys;
    message.recent_blockhash = compiled.recent_blockhash;
    message.instructions = compiled.instructions;
    solana::VersionedTransaction transaction(message);
    for (const auto* signer : presigners)
        EXPECT_TRUE(transaction.sign(*signer));
    return transaction;
}

// Approve (4): source (writable), delegate, owner (signer); data 4, uint64_t amount.
solana::Instruction approve(const Pubkey& source, const Pubkey& delegate, const Pubkey& owner, uint64_t amount) {
    std::vector<uint8_t> data = {4};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(amount >> (8 * i)));
    return {solana::spl_token_program_id(),
            {solana::AccountMeta::writable(source), solana::AccountMeta::readonly(delegate),
             solana::AccountMeta::readonly_signer(owner)},
            std::move(data)};
}

TEST_F(ExecuteCommand, RefusesAnOrderTransactionThatTakesMoreThanItsOrderBeforeSigning) {
    using solana::Instruction;
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto other_mint = test_chain::create_mint(m_url, pool, 6, solana::spl_token_program_id());
    const Pubkey wallet_tokens = test_chain::mint_to_owner(m_url, pool, other_mint, wallet, 1'000);
    const Pubkey pool_tokens = test_chain::mint_to_owner(m_url, pool, other_mint, pool.pubkey(), 1);
    const std::string other = other_mint.mint.to_base58();
    const auto transfer_out = [&] {
        return solana::token::transfer(solana::spl_token_program_id(), wallet_tokens, pool_tokens, wallet, 1'000);
    };

    // The wallet's token account reached only through a lookup table: moving its tokens out is
    // seen all the same.
    const Pubkey table_addresses[] = {wallet_tokens};
    solana::VersionedMessage through_table;
    through_table.version = MessageVersion::V0;
    through_table.header = {2, 1, 1};
    through_table.static_account_keys = {aggregator_key, wallet, pool_tokens, solana::spl_token_program_id()};
    through_table.recent_blockhash = test_chain::client(m_url).get_latest_blockhash().value();
    through_table.address_table_lookups = {{put_lookup_table(m_url, table_addresses), {0}, {}}};
    std::vector<uint8_t> token_transfer = {3};
    for (int i = 0; i < 8; ++i)
        token_transfer.push_back(static_cast<uint8_t>(uint64_t{1'000} >> (8 * i)));
    through_table.instructions = {{3, {4, 2, 1}, token_transfer}};

    const std::string mismatch = "error: order transaction does not match the order: ";
    struct Case {
        const char* name;
        solana::VersionedTransaction transaction;
        std::string input_mint;
        std::string in_amount;
        std::string expected;
    };
    const Instruction drain[] = {solana::system::transfer(wallet, aggregator_key, 4'990'000'000)};
    const Instruction overdraw[] = {solana::system::transfer(wallet, aggregator_key, 6'000'000'000)};
    const Instruction spend_other[] = {transfer_out()};
    const Instruction delegate[] = {approve(wallet_tokens, aggregator_key, wallet, 1'000)};
    const Case cases[] = {
        {"drains the wallet, which pays the fee", build_order(m_url, drain, wallet, MessageVersion::Legacy), SOL,
         "10000000", mismatch + "the wallet would lose 4990005000 lamports where the order allows 10005000"},
        {"drains the wallet as second signer of a version 0 transaction",
         build_order(m_url, drain, aggregator_key, MessageVersion::V0, {&m_fee_payer}), SOL, "10000000",
         mismatch + "the wallet would lose 4990000000 lamports where the order allows 10000000"},
        {"spends a mint that is not the order's input",
         build_order(m_url, spend_other, aggregator_key, MessageVersion::Legacy, {&m_fee_payer}), SOL, "10000000",
         mismatch + "the wallet would lose 1000 of the mint " + other + " where the order allows 0"},
        {"spends more of the input mint than the order",
         build_order(m_url, spend_other, aggregator_key, MessageVersion::Legacy, {&m_fee_payer}), other, "999",
         mismatch + "the wallet would lose 1000 of the mint " + other + " where the order allows 999"},
        {"moves tokens out of an account from a lookup table", solana::VersionedTransaction(through_table), SOL,
         "10000000", mismatch + "the wallet would lose 1000 of the mint " + other + " where the order allows 0"},
        {"lets the aggregator spend the wallet's tokens later",
         build_order(m_url, delegate, aggregator_key, MessageVersion::Legacy, {&m_fee_payer}), other, "1000",
         mismatch + "it lets " + aggregator_key.to_base58() + " spend from the wallet's token account " +
             wallet_tokens.to_base58()},
        {"fails in simulation", build_order(m_url, overdraw, wallet, MessageVersion::Legacy), SOL, "6000000000",
         mismatch + "the simulation failed: Error processing Instruction 0: custom program error: 0x1"},
        {"belongs to an order without an input", build_order(m_url, drain, wallet, MessageVersion::Legacy), SOL, "",
         mismatch + "the order's inAmount is not an amount"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string transaction = base64_of(row.transaction);
        fetch_order(order_body(transaction, row.name, row.input_mint, row.in_amount));
        EXPECT_EQ(execute(m_wallet_id, transaction, row.name), row.expected);
        EXPECT_EQ(executions(), 0u);
    }
    EXPECT_EQ(test_chain::client(m_url).get_balance(wallet).value(), WALLET_LAMPORTS);

    // A transaction of no order fetched, or of another order than the request id's.
    const std::string unknown = mismatch + "no order fetched with this request id holds this transaction";
    EXPECT_EQ(execute(m_wallet_id, base64_of(cases[0].transaction), "never-fetched"), unknown);
    EXPECT_EQ(execute(m_wallet_id, base64_of(cases[1].transaction), cases[0].name), unknown);
    EXPECT_EQ(executions(), 0u);
}

TEST_F(ExecuteCommand, SignsAnOrderTransactionThatKeepsToItsOrderAndItExecutesOnTheChain) {
    // The pool takes 0.1 SOL and gives 5,000 units of its mint into the wallet's new account,
    // whose rent the wallet pays; the pool's side comes signed.
    const Pubkey wallet = m_keypair.pubkey();
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, pool, 6, solana::spl_token_program_id());
    const Pubkey pool_tokens = test_chain::mint_to_owner(m_url, pool, mint, pool.pubkey(), 1'000'000);
    const Pubkey wallet_tokens = solana::associated_token::address(wallet, mint.mint, mint.token_program);
    const solana::Instruction swap[] = {
        solana::associated_token::create_idempotent(wallet, wallet_tokens, wallet, mint.mint, mint.token_program),
        solana::system::transfer(wallet, pool.pubkey(), 100'000'000),
        solana::token::transfer(mint.token_program, pool_tokens, wallet_tokens, pool.pubkey(), 5'000),
    };
    const std::string transaction = base64_of(build_order(m_url, swap, wallet, MessageVersion::Legacy, {&pool}));
    fetch_order(order_body(transaction, "honest", SOL, "100000000"));

    EXPECT_EQ(execute(m_wallet_id, transaction, "honest"), R"({"status":"Success","signature":"5sig","error":null})");
    ASSERT_EQ(executions(), 1u);

    // What the aggregator would do with it: the signed transaction lands.
    const auto body = nlohmann::json::parse(aggregator.server.requests().back().body);
    const auto rpc = test_chain::client(m_url);
    ASSERT_TRUE(rpc.request("sendTransaction",
                            nlohmann::json::array({body["signedTransaction"], {{"encoding", "base64"}}})));
    const uint64_t rent = rpc.get_minimum_balance_for_rent_exemption(165).value();
    // Two signatures' fees: the wallet is the fee payer.
    EXPECT_EQ(rpc.get_balance(wallet).value(), WALLET_LAMPORTS - 100'000'000 - rent - 10'000);
    const auto account = rpc.get_account_info(wallet_tokens).value();
    ASSERT_TRUE(account.has_value());
    uint64_t amount = 0;
    for (int i = 7; i >= 0; --i)
        amount = amount << 8 | account->data[64 + i];
    EXPECT_EQ(amount, 5'000u);
}

}  // namespace
}  // namespace pelmor::ultra
