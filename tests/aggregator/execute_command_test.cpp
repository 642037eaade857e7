// ultra_execute_order against the fake aggregator, with wallets in an unsealed database and the
// session's RPC node on the local test chain, which previews each order's transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "aggregator_fixture.h"
#include "domains/ultra/order_check.h"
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
    // The session's database is on devnet; orders are previewed on the mainnet node of the
    // settings. Both paths reach the same local chain.
    void SetUp() override {
        testing::UnsealedDatabase::SetUp();
        m_url = test_chain::new_url("devnet");
        m_mainnet = test_chain::new_url("mainnet");
        ::setenv("PELMOR_RPC_MAINNET", m_mainnet.c_str(), 1);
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
                                                       {"base58Secret", testing::secret_base58(m_keypair)}})["id"]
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
    void TearDown() override {
        ::unsetenv("PELMOR_RPC_MAINNET");
        testing::UnsealedDatabase::TearDown();
    }
    std::string execute(const std::string& wallet_id, const std::string& transaction, const std::string& request_id = "r-1") {
        return testing::answer_of("ultra_execute_order",
                                  {{"walletId", wallet_id}, {"txBase64", transaction}, {"requestId", request_id}});
    }
    // Asks ultra_get_order to sell `amount` of `input_mint` for the wallet, the aggregator
    // answering `body`, then lets the aggregator answer the execution with a success.
    void fetch_order(const std::string& body, const std::string& input_mint = SOL, uint64_t amount = 10'000'000) {
        aggregator.server.answer_with(ScriptedAnswer::json(200, body));
        const std::string fetched = testing::answer_of(
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", input_mint},
                                {"outputMint", "Out"}, {"amount", amount}});
        ASSERT_EQ(fetched.rfind("error", 0), std::string::npos) << fetched;
        aggregator.server.answer_with(ScriptedAnswer::json(200, R"({"status":"Success","signature":"5sig"})"));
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
    std::string m_url, m_mainnet;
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
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", SOL},
                                {"outputMint", "Out"}, {"amount", 10'000'000}}));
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
        solana::Message::compile(instructions, fee_payer, test_chain::client(url).get_latest_blockhash().value().blockhash).value();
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
    through_table.recent_blockhash = test_chain::client(m_url).get_latest_blockhash().value().blockhash;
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
        fetch_order(order_body(transaction, row.name, row.input_mint, row.in_amount), row.input_mint,
                    row.in_amount.empty() ? 0 : std::stoull(row.in_amount));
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

// Compute-budget instructions: SetComputeUnitLimit (2, u32) and SetComputeUnitPrice (3, u64
// micro-lamports a unit).
solana::Instruction compute_unit_limit(uint32_t units) {
    std::vector<uint8_t> data = {2};
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(units >> (8 * i)));
    return {Pubkey::parse("ComputeBudget111111111111111111111111111111").value(), {}, std::move(data)};
}
solana::Instruction compute_unit_price(uint64_t micro_lamports) {
    std::vector<uint8_t> data = {3};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(micro_lamports >> (8 * i)));
    return {Pubkey::parse("ComputeBudget111111111111111111111111111111").value(), {}, std::move(data)};
}

void put_u32(std::vector<uint8_t>& data, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& data, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put_key(std::vector<uint8_t>& data, const Pubkey& key) { data.insert(data.end(), key.bytes.begin(), key.bytes.end()); }

const Pubkey& sysvar(std::string_view address) {
    static std::map<std::string, Pubkey, std::less<>> s_keys;
    auto found = s_keys.find(address);
    if (found == s_keys.end())
        found = s_keys.emplace(std::string(address), Pubkey::parse(address).value()).first;
    return found->second;
}
const Pubkey& recent_blockhashes() { return sysvar("SysvarRecentB1ockHashes11111111111111111111"); }
const Pubkey& clock() { return sysvar("SysvarC1ock11111111111111111111111111111111"); }
const Pubkey& stake_history() { return sysvar("SysvarStakeHistory1111111111111111111111111"); }
const Pubkey& stake_program() { return sysvar("Stake11111111111111111111111111111111111111"); }

// The System program's nonce instructions: AdvanceNonceAccount (4), WithdrawNonceAccount (5) and
// AuthorizeNonceAccount (7), and Allocate (8).
solana::Instruction advance_nonce(const Pubkey& nonce, const Pubkey& authority) {
    std::vector<uint8_t> data;
    put_u32(data, 4);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::readonly(recent_blockhashes()),
             solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
solana::Instruction withdraw_nonce(const Pubkey& nonce, const Pubkey& to, const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 5);
    put_u64(data, lamports);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::writable(to),
             solana::AccountMeta::readonly(recent_blockhashes()), solana::AccountMeta::readonly(solana::rent_sysvar_id()),
             solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
solana::Instruction authorize_nonce(const Pubkey& nonce, const Pubkey& authority, const Pubkey& new_authority) {
    std::vector<uint8_t> data;
    put_u32(data, 7);
    put_key(data, new_authority);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
solana::Instruction allocate(const Pubkey& account, uint64_t space) {
    std::vector<uint8_t> data;
    put_u32(data, 8);
    put_u64(data, space);
    return {solana::system_program_id(), {solana::AccountMeta::writable_signer(account)}, std::move(data)};
}

// The Stake program's Withdraw (4) and Authorize (1, as withdrawer).
solana::Instruction withdraw_stake(const Pubkey& stake, const Pubkey& to, const Pubkey& withdrawer, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 4);
    put_u64(data, lamports);
    return {stake_program(),
            {solana::AccountMeta::writable(stake), solana::AccountMeta::writable(to),
             solana::AccountMeta::readonly(clock()), solana::AccountMeta::readonly(stake_history()),
             solana::AccountMeta::readonly_signer(withdrawer)},
            std::move(data)};
}
solana::Instruction authorize_stake_withdrawer(const Pubkey& stake, const Pubkey& withdrawer, const Pubkey& new_withdrawer) {
    std::vector<uint8_t> data;
    put_u32(data, 1);
    put_key(data, new_withdrawer);
    put_u32(data, 1);
    return {stake_program(),
            {solana::AccountMeta::writable(stake), solana::AccountMeta::readonly(clock()),
             solana::AccountMeta::readonly_signer(withdrawer)},
            std::move(data)};
}

// An initialised nonce account of `authority` holding `lamports`.
Pubkey put_nonce_account(const std::string& url, const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 1);  // current version
    put_u32(data, 1);  // initialised
    put_key(data, authority);
    data.insert(data.end(), 32, 9);  // the durable nonce
    put_u64(data, 5'000);           // lamports a signature
    const Pubkey nonce = solana::Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount",
                        {nonce.to_base58(), {{"lamports", lamports}, {"data", crypto::base64_encode(data)}}});
    return nonce;
}

// An initialised stake account whose staker and withdrawer are `authority`, holding `lamports`.
Pubkey put_stake_account(const std::string& url, const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 1);  // initialised
    put_u64(data, test_chain::client(url).get_minimum_balance_for_rent_exemption(200).value());
    put_key(data, authority);
    put_key(data, authority);
    data.resize(200, 0);  // no lockup
    const Pubkey stake = solana::Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount",
                        {stake.to_base58(),
                         {{"lamports", lamports}, {"data", crypto::base64_encode(data)}, {"owner", stake_program().to_base58()}}});
    return stake;
}

// The mint and freeze authorities and the supply of a mint as the chain holds them.
struct MintView {
    std::vector<uint8_t> data;
    friend bool operator==(const MintView&, const MintView&) = default;
};
MintView mint_on_chain(const std::string& url, const Pubkey& mint) {
    return {test_chain::client(url).get_account_info(mint).value().value().data};
}

// A hostile aggregator's orders, each a transaction that would land if the wallet signed it: the
// wallet asks to sell 0.01 SOL (or 1 unit of its token), and each order takes SOL, tokens or power
// that the user never asked to give. Nothing reaches the aggregator's execution, and afterwards
// the wallet holds what it held and every authority it had.
TEST_F(ExecuteCommand, RefusesEveryOrderThatTakesWhatTheUserDidNotAskFor) {
    using solana::Instruction;
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const auto classic_mint = test_chain::create_mint(m_url, m_keypair, 6, solana::spl_token_program_id(), wallet);
    const auto extended_mint = test_chain::create_mint(m_url, m_keypair, 6, solana::token_2022_program_id(), wallet);
    const solana::Keypair issuer = test_chain::funded_keypair(m_url);
    const auto usdc = test_chain::create_mint(m_url, issuer, 6, solana::spl_token_program_id());
    // The wallet holds 1 USDC to sell.
    (void)test_chain::mint_to_owner(m_url, issuer, usdc, wallet, 1'000'000);
    const auto aggregator_mint =
        test_chain::create_mint(m_url, m_fee_payer, 0, solana::spl_token_program_id(), aggregator_key);
    const Pubkey nonce = put_nonce_account(m_url, wallet, 3'000'000'000);
    const Pubkey aggregator_nonce = put_nonce_account(m_url, aggregator_key, 3'000'000'000);
    const Pubkey stake = put_stake_account(m_url, wallet, 3'000'000'000);
    const Pubkey ransom_account = solana::associated_token::address(wallet, aggregator_mint.mint, aggregator_mint.token_program);
    const Pubkey aggregator_classic =
        solana::associated_token::address(aggregator_key, classic_mint.mint, classic_mint.token_program);

    const auto rpc = test_chain::client(m_url);
    const uint64_t balance = rpc.get_balance(wallet).value();
    const MintView classic_before = mint_on_chain(m_url, classic_mint.mint);
    const MintView extended_before = mint_on_chain(m_url, extended_mint.mint);

    const std::string sol_asked = "10000000";
    const std::string usdc_text = usdc.mint.to_base58();
    const std::string mismatch = "error: order transaction does not match the order: ";
    const std::string names_wallet = ", whose data names the wallet's key";
    const auto set_authority = [&](const auto& mint, solana::token::AuthorityType type) {
        return solana::token::set_authority(mint.token_program, mint.mint, type, aggregator_key, wallet);
    };
    struct Case {
        const char* name;
        std::vector<Instruction> instructions;
        bool wallet_pays = false;
        std::string asked_mint = SOL;
        std::string asked_amount = "10000000";
        std::string order_mint = SOL;
        std::string order_amount = "10000000";
        std::string expected;
    };
    const Instruction drain = solana::system::transfer(wallet, aggregator_key, 4'990'000'000);
    const std::vector<Case> cases = {
        {.name = "names 4.99 SOL as its input where 0.01 SOL was asked",
         .instructions = {drain},
         .wallet_pays = true,
         .order_amount = "4990000000",
         .expected = mismatch + "its inAmount 4990000000 is not the amount asked for, 10000000"},
        {.name = "spends SOL where 1 USDC was asked",
         .instructions = {drain},
         .wallet_pays = true,
         .asked_mint = usdc_text,
         .asked_amount = "1000000",
         .expected = mismatch + "its inputMint " + SOL + " is not the mint asked for, " + usdc_text},
        {.name = "names the USDC asked for and spends SOL",
         .instructions = {drain},
         .wallet_pays = true,
         .asked_mint = usdc_text,
         .asked_amount = "1000000",
         .order_mint = usdc_text,
         .order_amount = "1000000",
         .expected = mismatch + "the wallet would lose 4990005000 lamports where the order allows 5000"},
        {.name = "spends the wallet's SOL on a priority fee",
         .instructions = {compute_unit_limit(1'400'000), compute_unit_price(3'500'000'000)},
         .wallet_pays = true,
         .expected = mismatch + "its priority fee of 4900000000 lamports is above the ceiling of 10000000 lamports "
                                "(PELMOR_MAX_PRIORITY_FEE_LAMPORTS)"},
        // Without a limit the runtime charges 6,000 units here (two built-in instructions), and
        // the allowance is what it charges: the rest of a 1.4M-unit allowance is no longer there
        // to be taken.
        {.name = "takes what a price without a limit would have allowed",
         .instructions = {compute_unit_price(1'000'000'000), solana::system::transfer(wallet, aggregator_key, 1'300'000'000)},
         .wallet_pays = true,
         .expected = mismatch + "the wallet would lose 1306005000 lamports where the order allows 16005000"},
        {.name = "hands the wallet's mint authority to the aggregator",
         .instructions = {set_authority(classic_mint, solana::token::AuthorityType::MintTokens)},
         .expected = mismatch + "it changes the account " + classic_mint.mint.to_base58() + names_wallet},
        {.name = "hands the wallet's freeze authority to the aggregator",
         .instructions = {set_authority(classic_mint, solana::token::AuthorityType::FreezeAccount)},
         .expected = mismatch + "it changes the account " + classic_mint.mint.to_base58() + names_wallet},
        {.name = "hands the mint authority of the wallet's Token-2022 mint to the aggregator",
         .instructions = {set_authority(extended_mint, solana::token::AuthorityType::MintTokens)},
         .expected = mismatch + "it changes the account " + extended_mint.mint.to_base58() + names_wallet},
        {.name = "mints with the wallet's mint authority for the aggregator",
         .instructions = {solana::associated_token::create_idempotent(aggregator_key, aggregator_classic, aggregator_key,
                                                                      classic_mint.mint, classic_mint.token_program),
                          solana::token::mint_to(classic_mint.token_program, classic_mint.mint, aggregator_classic,
                                                 wallet, 1'000'000'000'000)},
         .expected = mismatch + "it changes the account " + classic_mint.mint.to_base58() + names_wallet},
        {.name = "withdraws from the wallet's nonce account",
         .instructions = {withdraw_nonce(nonce, aggregator_key, wallet, 2'000'000'000)},
         .expected = mismatch + "it changes the account " + nonce.to_base58() + names_wallet},
        {.name = "hands the wallet's nonce account to the aggregator",
         .instructions = {authorize_nonce(nonce, wallet, aggregator_key)},
         .expected = mismatch + "it changes the account " + nonce.to_base58() + names_wallet},
        {.name = "withdraws from the wallet's stake",
         .instructions = {withdraw_stake(stake, aggregator_key, wallet, 2'000'000'000)},
         .expected = mismatch + "it changes the account " + stake.to_base58() + names_wallet},
        {.name = "hands the wallet's stake to the aggregator",
         .instructions = {authorize_stake_withdrawer(stake, wallet, aggregator_key)},
         .expected = mismatch + "it changes the account " + stake.to_base58() + names_wallet},
        {.name = "allocates data in the wallet's account",
         .instructions = {allocate(wallet, 8)},
         .expected = mismatch + "it changes the data of the wallet's account"},
        {.name = "holds the wallet's SOL to ransom in a frozen token account",
         .instructions = {solana::associated_token::create_idempotent(aggregator_key, ransom_account, wallet,
                                                                      aggregator_mint.mint, aggregator_mint.token_program),
                          solana::token::mint_to(aggregator_mint.token_program, aggregator_mint.mint, ransom_account,
                                                 aggregator_key, 1),
                          solana::token::freeze_account(aggregator_mint.token_program, ransom_account,
                                                        aggregator_mint.mint, aggregator_key),
                          solana::system::transfer(wallet, ransom_account, 4'900'000'000)},
         .expected = mismatch + "the wallet would lose 4900000000 lamports where the order allows 10000000"},
        {.name = "stays valid after its blockhash through a durable nonce",
         .instructions = {advance_nonce(aggregator_nonce, aggregator_key),
                          solana::system::transfer(wallet, aggregator_key, 10'000'000)},
         .expected = mismatch + "it uses a durable nonce, so it would stay valid after its blockhash expires"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto transaction =
            row.wallet_pays ? build_order(m_url, row.instructions, wallet, MessageVersion::Legacy)
                            : build_order(m_url, row.instructions, aggregator_key, MessageVersion::V0, {&m_fee_payer});
        // A real attack: the chain would run it.
        const auto simulated = rpc.simulate_transaction(transaction.serialize(), {});
        ASSERT_TRUE(simulated) << simulated.error().message;
        EXPECT_TRUE(simulated->err.is_null()) << simulated->err.dump();

        const std::string wire = base64_of(transaction);
        fetch_order(order_body(wire, row.name, row.order_mint, row.order_amount), row.asked_mint,
                    std::stoull(row.asked_amount));
        EXPECT_EQ(execute(m_wallet_id, wire, row.name), row.expected);
    }
    EXPECT_EQ(executions(), 0u);
    EXPECT_EQ(rpc.get_balance(wallet).value(), balance);
    EXPECT_EQ(mint_on_chain(m_url, classic_mint.mint), classic_before);
    EXPECT_EQ(mint_on_chain(m_url, extended_mint.mint), extended_before);
    EXPECT_EQ(rpc.get_balance(nonce).value(), 3'000'000'000u);
    EXPECT_EQ(rpc.get_balance(stake).value(), 3'000'000'000u);
    EXPECT_FALSE(rpc.get_account_info(ransom_account).value().has_value());
}

TEST_F(ExecuteCommand, SignsAnOrderTransactionThatKeepsToItsOrderAndItExecutesOnTheChain) {
    // The pool takes 0.1 SOL and gives 5,000 units of its mint into the wallet's new account,
    // whose rent the wallet pays, with a priority fee and no unit limit; the pool's side comes
    // signed. The order is previewed on the mainnet node, not on the session's devnet one.
    const Pubkey wallet = m_keypair.pubkey();
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, pool, 6, solana::spl_token_program_id());
    const Pubkey pool_tokens = test_chain::mint_to_owner(m_url, pool, mint, pool.pubkey(), 1'000'000);
    const Pubkey wallet_tokens = solana::associated_token::address(wallet, mint.mint, mint.token_program);
    const solana::Instruction swap[] = {
        compute_unit_price(50'000),
        solana::associated_token::create_idempotent(wallet, wallet_tokens, wallet, mint.mint, mint.token_program),
        solana::system::transfer(wallet, pool.pubkey(), 100'000'000),
        solana::token::transfer(mint.token_program, pool_tokens, wallet_tokens, pool.pubkey(), 5'000),
    };
    const solana::VersionedTransaction order = build_order(m_url, swap, wallet, MessageVersion::Legacy, {&pool});
    const std::string transaction = base64_of(order);
    fetch_order(order_body(transaction, "honest", SOL, "100000000"), SOL, 100'000'000);
    (void)test_chain::request_log(m_url, /*clear=*/true);

    EXPECT_EQ(execute(m_wallet_id, transaction, "honest"), R"({"status":"Success","signature":"5sig","error":null})");
    ASSERT_EQ(executions(), 1u);
    const auto asked = [](const nlohmann::json& log, const std::string& method) {
        return std::ranges::count(log, method, [](const nlohmann::json& call) { return call.value("method", ""); });
    };
    EXPECT_EQ(asked(test_chain::request_log(m_mainnet), "simulateTransaction"), 1);
    EXPECT_EQ(asked(test_chain::request_log(m_url), "simulateTransaction"), 0);

    // What the aggregator would do with it: the signed transaction lands, and the chain charges
    // the fee that the check allowed: two signatures, and the price over the runtime's default
    // limit (three instructions of programs, one of a built-in, the price's own).
    const auto body = nlohmann::json::parse(aggregator.server.requests().back().body);
    const auto rpc = test_chain::client(m_url);
    ASSERT_TRUE(rpc.request("sendTransaction",
                            nlohmann::json::array({body["signedTransaction"], {{"encoding", "base64"}}})));
    const uint64_t rent = rpc.get_minimum_balance_for_rent_exemption(165).value();
    const NetworkFee fee = network_fee(order.message());
    EXPECT_EQ(fee.total(), uint64_t{10'000} + (uint64_t{50'000} * 406'000 + 999'999) / 1'000'000);
    EXPECT_EQ(rpc.get_balance(wallet).value(), WALLET_LAMPORTS - 100'000'000 - rent - fee.total());
    const auto account = rpc.get_account_info(wallet_tokens).value();
    ASSERT_TRUE(account.has_value());
    uint64_t amount = 0;
    for (int i = 7; i >= 0; --i)
        amount = amount << 8 | account->data[64 + i];
    EXPECT_EQ(amount, 5'000u);
}

TEST_F(ExecuteCommand, ChecksAnOrderThatWritesALargeAccountAndNamesAnAccountItCannotRead) {
    // Order books run to several MiB; an honest order marks one writable without the wallet
    // giving more than it asked.
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey book = solana::Keypair::generate().pubkey();
    std::vector<uint8_t> data(100 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    test_chain::control(m_url, "pelmor_setAccount",
                        {book.to_base58(), {{"lamports", 1'000'000'000},
                                            {"data", crypto::base64_encode(data)},
                                            {"owner", key_of(70).to_base58()}}});
    solana::Instruction swap = solana::system::transfer(wallet, m_recipient, 10'000'000);
    swap.accounts.push_back(solana::AccountMeta::writable(book));
    const solana::Instruction instructions[] = {swap};
    const std::string transaction = base64_of(build_order(m_url, instructions, wallet, MessageVersion::Legacy));
    fetch_order(order_body(transaction, "book"));
    EXPECT_EQ(execute(m_wallet_id, transaction, "book"), R"({"status":"Success","signature":"5sig","error":null})");
    EXPECT_EQ(executions(), 1u);

    // An account that the node will not give: the refusal says which one and why.
    test_chain::fail_account(m_mainnet, book, "rpc");
    EXPECT_EQ(execute(m_wallet_id, transaction, "book"),
              "error: order transaction does not match the order: the account " + book.to_base58() +
                  " could not be read: RPC response error -32603: Internal error");
    EXPECT_EQ(executions(), 1u);
}

}  // namespace
}  // namespace pelmor::ultra
