#pragma once
// The fixture of the order execution suites: ultra_execute_order against the fake aggregator,
// with wallets in an unsealed database and the session's RPC node on the local test chain, which
// previews each order's transaction; and the instructions the suites build orders from.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "aggregator_fixture.h"
#include "domains/ultra/order_check.h"
#include "test_chain.h"
#include "testing/unsealed_database.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

using solana::MessageVersion;
using solana::Pubkey;
using testing::ScriptedAnswer;

// The BIP-39 test phrase: published test data, not a user's secret.
inline constexpr const char* PHRASE =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

inline Pubkey key_of(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return solana::Keypair::from_seed(seed).pubkey();
}

// The wrapped-SOL mint, the input of the orders below unless a case says otherwise.
inline const std::string SOL = solana::native_mint_id().to_base58();

inline std::vector<uint8_t> lookup_table_data(std::span<const Pubkey> addresses) {
    std::vector<uint8_t> data(56, 0);
    data[0] = 1;  // a lookup table, never deactivated
    std::fill(data.begin() + 4, data.begin() + 12, 0xff);
    for (const auto& address : addresses)
        data.insert(data.end(), address.bytes.begin(), address.bytes.end());
    return data;
}

// A lookup table on the chain holding `addresses`.
inline Pubkey put_lookup_table(const std::string& url, std::span<const Pubkey> addresses) {
    const Pubkey table = solana::Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount",
                        {table.to_base58(),
                         {{"lamports", 10'000'000},
                          {"data", crypto::base64_encode(lookup_table_data(addresses))},
                          {"owner", "AddressLookupTab1e1111111111111111111111111"}}});
    return table;
}

inline std::vector<uint8_t> transfer_data(uint64_t lamports) {
    std::vector<uint8_t> data = {2, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(lamports >> (8 * i)));
    return data;
}

inline std::string base64_of(const solana::VersionedTransaction& transaction) {
    return crypto::base64_encode(transaction.serialize());
}

// Builds order transactions from instructions on the chain's latest blockhash, partly signed by
// the aggregator's side as its orders come.
inline solana::VersionedTransaction build_order(const std::string& url, std::span<const solana::Instruction> instructions,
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
inline solana::Instruction approve(const Pubkey& source, const Pubkey& delegate, const Pubkey& owner, uint64_t amount) {
    std::vector<uint8_t> data = {4};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(amount >> (8 * i)));
    return {solana::spl_token_program_id(),
            {solana::AccountMeta::writable(source), solana::AccountMeta::readonly(delegate),
             solana::AccountMeta::readonly_signer(owner)},
            std::move(data)};
}


// Compute-budget instructions: SetComputeUnitLimit (2, u32) and SetComputeUnitPrice (3, u64
// micro-lamports a unit).
inline solana::Instruction compute_unit_limit(uint32_t units) {
    std::vector<uint8_t> data = {2};
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(units >> (8 * i)));
    return {Pubkey::parse("ComputeBudget111111111111111111111111111111").value(), {}, std::move(data)};
}
inline solana::Instruction compute_unit_price(uint64_t micro_lamports) {
    std::vector<uint8_t> data = {3};
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(micro_lamports >> (8 * i)));
    return {Pubkey::parse("ComputeBudget111111111111111111111111111111").value(), {}, std::move(data)};
}

inline void put_u32(std::vector<uint8_t>& data, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void put_u64(std::vector<uint8_t>& data, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void put_key(std::vector<uint8_t>& data, const Pubkey& key) { data.insert(data.end(), key.bytes.begin(), key.bytes.end()); }

inline const Pubkey& sysvar(std::string_view address) {
    static std::map<std::string, Pubkey, std::less<>> s_keys;
    auto found = s_keys.find(address);
    if (found == s_keys.end())
        found = s_keys.emplace(std::string(address), Pubkey::parse(address).value()).first;
    return found->second;
}
inline const Pubkey& recent_blockhashes() { return sysvar("SysvarRecentB1ockHashes11111111111111111111"); }
inline const Pubkey& clock() { return sysvar("SysvarC1ock11111111111111111111111111111111"); }
inline const Pubkey& stake_history() { return sysvar("SysvarStakeHistory1111111111111111111111111"); }
inline const Pubkey& stake_program() { return sysvar("Stake11111111111111111111111111111111111111"); }

// The System program's nonce instructions: AdvanceNonceAccount (4), WithdrawNonceAccount (5) and
// AuthorizeNonceAccount (7), and Allocate (8).
inline solana::Instruction advance_nonce(const Pubkey& nonce, const Pubkey& authority) {
    std::vector<uint8_t> data;
    put_u32(data, 4);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::readonly(recent_blockhashes()),
             solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
inline solana::Instruction withdraw_nonce(const Pubkey& nonce, const Pubkey& to, const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 5);
    put_u64(data, lamports);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::writable(to),
             solana::AccountMeta::readonly(recent_blockhashes()), solana::AccountMeta::readonly(solana::rent_sysvar_id()),
             solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
inline solana::Instruction authorize_nonce(const Pubkey& nonce, const Pubkey& authority, const Pubkey& new_authority) {
    std::vector<uint8_t> data;
    put_u32(data, 7);
    put_key(data, new_authority);
    return {solana::system_program_id(),
            {solana::AccountMeta::writable(nonce), solana::AccountMeta::readonly_signer(authority)},
            std::move(data)};
}
inline solana::Instruction allocate(const Pubkey& account, uint64_t space) {
    std::vector<uint8_t> data;
    put_u32(data, 8);
    put_u64(data, space);
    return {solana::system_program_id(), {solana::AccountMeta::writable_signer(account)}, std::move(data)};
}

// The Stake program's Withdraw (4) and Authorize (1, as withdrawer).
inline solana::Instruction withdraw_stake(const Pubkey& stake, const Pubkey& to, const Pubkey& withdrawer, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 4);
    put_u64(data, lamports);
    return {stake_program(),
            {solana::AccountMeta::writable(stake), solana::AccountMeta::writable(to),
             solana::AccountMeta::readonly(clock()), solana::AccountMeta::readonly(stake_history()),
             solana::AccountMeta::readonly_signer(withdrawer)},
            std::move(data)};
}
inline solana::Instruction authorize_stake_withdrawer(const Pubkey& stake, const Pubkey& withdrawer, const Pubkey& new_withdrawer) {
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
inline Pubkey put_nonce_account(const std::string& url, const Pubkey& authority, uint64_t lamports) {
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
inline Pubkey put_stake_account(const std::string& url, const Pubkey& authority, uint64_t lamports) {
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

// A setting of the environment for one scope.
class ScopedSetting {
public:
    ScopedSetting(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedSetting() { ::unsetenv(m_name); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    const char* m_name;
};

// The balance of a token account on the chain; 0 where there is none.
inline uint64_t token_amount(const std::string& url, const Pubkey& account) {
    const auto info = test_chain::client(url).get_account_info(account).value();
    if (!info || info->data.size() < 72)
        return 0;
    uint64_t amount = 0;
    for (int i = 7; i >= 0; --i)
        amount = amount << 8 | info->data[64 + i];
    return amount;
}

// The mint and freeze authorities and the supply of a mint as the chain holds them.
struct MintView {
    std::vector<uint8_t> data;
    friend bool operator==(const MintView&, const MintView&) = default;
};
inline MintView mint_on_chain(const std::string& url, const Pubkey& mint) {
    return {test_chain::client(url).get_account_info(mint).value().value().data};
}



// What the fake aggregator does with an execution: answers `status` with the transaction's
// signature, or `answer` when one is given; `before` runs first (the aggregator changing the
// chain between the check and the send); `lands` false keeps the transaction, answered all the
// same.
struct Landing {
    std::string status = "Success";
    std::optional<ScriptedAnswer> answer = std::nullopt;
    std::function<void()> before = nullptr;
    bool lands = true;
};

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
        aggregator_lands();
        // The output every order promises: the aggregator's side holds it, and the wallet has an
        // empty account of it.
        m_out = test_chain::create_mint(m_url, m_fee_payer, 6, solana::spl_token_program_id());
        m_aggregator_out = test_chain::mint_to_owner(m_url, m_fee_payer, m_out, m_fee_payer.pubkey(), 1'000'000'000'000);
        m_wallet_out = test_chain::mint_to_owner(m_url, m_fee_payer, m_out, m_keypair.pubkey(), 0);
    }
    void TearDown() override {
        ::unsetenv("PELMOR_RPC_MAINNET");
        testing::UnsealedDatabase::TearDown();
    }
    std::string execute(const std::string& wallet_id, const std::string& transaction, const std::string& request_id = "r-1") {
        return testing::answer_of("ultra_execute_order",
                                  {{"walletId", wallet_id}, {"txBase64", transaction}, {"requestId", request_id}});
    }
    // Asks ultra_get_order to sell `amount` of `input_mint` for `output_mint` (the fixture's output
    // mint unless given) for the wallet, the aggregator answering `body`, then lets the aggregator
    // answer the execution with a success.
    void fetch_order(const std::string& body, const std::string& input_mint = SOL, uint64_t amount = 10'000'000,
                     const std::optional<std::string>& output_mint = std::nullopt) {
        aggregator.server.answer_with(ScriptedAnswer::json(200, body));
        const std::string fetched = testing::answer_of(
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", input_mint},
                                {"outputMint", output_mint.value_or(out())}, {"amount", amount}});
        ASSERT_EQ(fetched.rfind("error", 0), std::string::npos) << fetched;
        aggregator_lands();
    }
    // The aggregator as it should be: it signs its own slot when the order left it empty, hands the
    // signed transaction to the chain (without the node's preflight, so that a transaction that
    // fails lands as failed) and answers as `landing` says.
    void aggregator_lands(Landing landing = {}) {
        aggregator.server.answer_by([this, landing](const testing::RecordedRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (request.method != "POST" || !body.is_object() || !body.contains("signedTransaction"))
                return ScriptedAnswer::json(400, R"({"error":"not an execution"})");
            auto transaction = solana::VersionedTransaction::deserialize(
                                   crypto::base64_decode(body["signedTransaction"].get<std::string>()).value())
                                   .value();
            if (transaction.signatures().front() == solana::Signature{}) {
                EXPECT_TRUE(transaction.sign(m_fee_payer));
            }
            const std::string signature = transaction.signatures().front().to_base58();
            {
                std::lock_guard lock(m_landed_mutex);
                m_landed.push_back(signature);
            }
            if (landing.before)
                landing.before();
            if (landing.lands) {
                const auto sent = test_chain::client(m_url).request(
                    "sendTransaction",
                    nlohmann::json::array({base64_of(transaction), {{"encoding", "base64"}, {"skipPreflight", true}}}));
                EXPECT_TRUE(sent) << sent.error().message;
            }
            if (landing.answer)
                return *landing.answer;
            return ScriptedAnswer::json(200, nlohmann::json{{"status", landing.status}, {"signature", signature}}.dump());
        });
    }
    // The signature of the last transaction the aggregator received (its first, once the
    // aggregator signed its slot).
    std::string landed() const {
        std::lock_guard lock(m_landed_mutex);
        return m_landed.empty() ? std::string() : m_landed.back();
    }
    // The answer of an execution whose swap landed as `status` under the last signature.
    std::string verdict(const std::string& status = "Success", const std::optional<std::string>& error = std::nullopt) const {
        return nlohmann::ordered_json{{"status", status}, {"signature", landed()}, {"error", error ? nlohmann::ordered_json(*error) : nullptr}}
            .dump();
    }
    // The order as the aggregator gives it: its input, its output (`out_amount` of the output
    // mint, 1 % less with its slippage of 100 bps unless `threshold` says otherwise), its
    // transaction and request id.
    std::string order_body(const std::string& transaction, const std::string& request_id,
                           const std::string& input_mint = SOL, const std::string& in_amount = "10000000",
                           const std::optional<std::string>& output_mint = std::nullopt,
                           uint64_t out_amount = OUT_AMOUNT,
                           const std::optional<std::string>& threshold = std::nullopt,
                           uint16_t slippage_bps = 100) const {
        return nlohmann::json{{"inputMint", input_mint},
                              {"inAmount", in_amount},
                              {"outputMint", output_mint.value_or(out())},
                              {"outAmount", std::to_string(out_amount)},
                              {"otherAmountThreshold", threshold.value_or(std::to_string(out_amount - out_amount / 100))},
                              {"slippageBps", slippage_bps},
                              {"transaction", transaction},
                              {"requestId", request_id}}
            .dump();
    }
    std::string out() const { return m_out.mint.to_base58(); }
    // The aggregator's side pays the wallet's account of the output mint.
    solana::Instruction deliver(uint64_t amount = PROMISED) const { return deliver_into(m_wallet_out, amount); }
    // The same into another account of the output mint.
    solana::Instruction deliver_into(const Pubkey& account, uint64_t amount = PROMISED) const {
        return solana::token::transfer(solana::spl_token_program_id(), m_aggregator_out, account, m_fee_payer.pubkey(),
                                       amount);
    }
    // An unsigned order transaction in which `signer` signs second (read-only) after the
    // aggregator's fee payer, as gasless orders are: the fee payer pays `recipient` and delivers
    // the output; a version 0 one also pays an account it loads from `table` (whose first address
    // is writable, second read-only).
    solana::VersionedTransaction order_transaction(const Pubkey& signer, const Pubkey& recipient, MessageVersion version,
                                                   const std::optional<Pubkey>& table = {}) const {
        solana::VersionedMessage message;
        message.version = version;
        message.header = {2, 1, 2};
        message.static_account_keys = {m_fee_payer.pubkey(), signer,          recipient, m_aggregator_out,
                                       m_wallet_out,         solana::system_program_id(), solana::spl_token_program_id()};
        message.recent_blockhash = test_chain::client(m_url).get_latest_blockhash().value().blockhash;
        const solana::Instruction delivery = deliver();
        message.instructions = {{5, {0, 2}, transfer_data(1'000'000)}, {6, {3, 4, 0}, delivery.data}};
        if (version == MessageVersion::V0 && table) {
            message.address_table_lookups = {{*table, {0}, {1}}};
            message.instructions.push_back({5, {0, 7}, transfer_data(2'000'000)});
        }
        return solana::VersionedTransaction(message);
    }
    // A transaction that the fee payer pays for, with the wallet as read-only second signer.
    std::string gasless_order(MessageVersion version = MessageVersion::V0) {
        return base64_of(order_transaction(m_keypair.pubkey(), m_recipient, version, m_table));
    }
    size_t executions() const {
        const auto requests = aggregator.server.requests();
        return static_cast<size_t>(std::ranges::count(requests, std::string("POST"), &testing::RecordedRequest::method));
    }

    static constexpr uint64_t WALLET_LAMPORTS = 5'000'000'000;
    static constexpr uint64_t OUT_AMOUNT = 1'000'000;
    static constexpr uint64_t PROMISED = 990'000;
    // Before the aggregator: its serving threads may still record a landing until it stops.
    mutable std::mutex m_landed_mutex;
    std::vector<std::string> m_landed;
    testing::FakeAggregator aggregator;
    solana::Keypair m_keypair = solana::Keypair::generate();
    std::string m_url, m_mainnet;
    solana::Keypair m_fee_payer = test_chain::funded_keypair(test_chain::base_url() + "/devnet/fee-payers");
    Pubkey m_recipient = solana::Keypair::generate().pubkey();
    Pubkey m_loaded = solana::Keypair::generate().pubkey();
    Pubkey m_table;
    std::string m_wallet_id, m_watch_id, m_evm_id;
    test_chain::TestMint m_out;
    Pubkey m_aggregator_out, m_wallet_out;
};

}  // namespace pelmor::ultra
