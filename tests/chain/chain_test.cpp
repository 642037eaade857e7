// Real transactions through the Solana layer to the local test chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/runtime/runtime.h"
#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"
#include "session/global_session.h"
#include "session/rpc_client.h"
#include "test_chain.h"

namespace pelmor {
namespace {

using nlohmann::json;
using solana::Keypair;
using solana::Pubkey;

constexpr uint64_t SOL = 1'000'000'000;

// A transaction signed over the latest blockhash, and the last block height at which it can land.
struct Signed {
    solana::Transaction transaction;
    uint64_t last_valid = 0;
};

Signed sign(const solana::RpcClient& client, std::span<const solana::Instruction> instructions,
            std::span<const Keypair* const> signers) {
    const auto latest = client.get_latest_blockhash().value();
    return {solana::Transaction::build_and_sign(instructions, signers, latest.blockhash).value(),
            latest.last_valid_block_height};
}

Signed signed_transfer(const solana::RpcClient& client, const Keypair& from, const Pubkey& to, uint64_t lamports) {
    const auto ix = solana::system::transfer(from.pubkey(), to, lamports);
    const Keypair* signers[] = {&from};
    return sign(client, std::span(&ix, 1), signers);
}

Result<solana::Signature, solana::SendError> send(const solana::RpcClient& client, const Signed& sent) {
    return client.send_and_confirm_transaction(sent.transaction, sent.last_valid);
}

std::vector<std::string> methods_of(const json& log) {
    std::vector<std::string> methods;
    for (const auto& entry : log)
        methods.push_back(entry["method"]);
    return methods;
}

TEST(ChainSol, TransferConfirmsAndMovesLamports) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, 5 * SOL);
    const Pubkey recipient = Keypair::generate().pubkey();

    // Two instructions like the SOL transfer with its provider fee; the fee receiver already
    // holds the rent-exempt minimum, as a fresh account receiving 150,000 lamports would not.
    const Pubkey fee_receiver = Keypair::generate().pubkey();
    test_chain::airdrop(url, fee_receiver, 890'880);
    const solana::Instruction instructions[] = {solana::system::transfer(payer.pubkey(), recipient, SOL),
                                                solana::system::transfer(payer.pubkey(), fee_receiver, 150'000)};
    const Keypair* signers[] = {&payer};
    const Signed transaction = sign(client, instructions, signers);
    auto signature = send(client, transaction);
    ASSERT_TRUE(signature.ok()) << signature.error().message;
    EXPECT_EQ(signature.value(), transaction.transaction.signature());

    EXPECT_EQ(client.get_balance(recipient).value(), SOL);
    EXPECT_EQ(client.get_balance(fee_receiver).value(), 890'880u + 150'000u);
    EXPECT_EQ(client.get_balance(payer.pubkey()).value(), 5 * SOL - SOL - 150'000 - 5'000);  // one signature fee

    const json log = test_chain::request_log(url);
    const auto methods = methods_of(log);
    // Each round reads the height before the status.
    const std::vector<std::string> prefix{"getLatestBlockhash", "sendTransaction", "getBlockHeight",
                                          "getSignatureStatuses"};
    ASSERT_GE(methods.size(), 4u);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), methods.begin()));
    EXPECT_EQ(log[1]["params"][1], (json{{"encoding", "base64"}, {"skipPreflight", false}, {"preflightCommitment", "finalized"}}));
    EXPECT_EQ(log[0]["params"][0]["commitment"], "finalized");
    EXPECT_EQ(log[2]["params"][0]["commitment"], "finalized");
}

TEST(ChainSol, TwoIdenticalTransfersBothLand) {
    // Each blockhash request gives a new hash, so equal transfers get different signatures.
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, 5 * SOL);
    const Pubkey recipient = Keypair::generate().pubkey();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(send(client, signed_transfer(client, payer, recipient, SOL)).ok());
    EXPECT_EQ(client.get_balance(recipient).value(), 2 * SOL);
}

TEST(ChainSol, PreflightFailureIsTheNodesError) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    auto result = send(client, signed_transfer(client, payer, Keypair::generate().pubkey(), 2 * SOL));
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().unknown());
    // The system program's 0x1 is said in words before the node's own text.
    EXPECT_EQ(result.error().message.rfind("RPC response error -32002: insufficient funds: the paying account holds less "
                                           "SOL than the amount (Transaction simulation failed: Error processing "
                                           "Instruction 0: custom program error: 0x1); ",
                                           0),
              0u)
        << result.error().message;
    // Nothing was polled: the send itself failed, once the node said it knows nothing of it.
    const auto methods = methods_of(test_chain::request_log(url));
    ASSERT_GE(methods.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(methods.end() - 2, methods.end()),
              (std::vector<std::string>{"sendTransaction", "getSignatureStatuses"}));
    EXPECT_EQ(client.get_balance(payer.pubkey()).value(), SOL);
}

TEST(ChainSol, UnfundedPayerFailsPreflight) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = Keypair::generate();
    auto result = send(client, signed_transfer(client, payer, Keypair::generate().pubkey(), 1));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("Attempt to debit an account but found no record of a prior credit."),
              std::string::npos)
        << result.error().message;
}

// Every end of the wait after the send: confirmed; expired (the node's height passed the
// blockhash's last valid height with no status: it can never land); and the ends that leave the
// outcome unknown because the transaction may still land: the send's answer lost, the node
// unreachable or answering errors during the wait, its height standing still. For each the test
// then lets the node recover and looks at what the chain did.
TEST(ChainSol, EachEndOfTheWaitAfterTheSend) {
    enum class End { Confirmed, Expired, AnswerLost, AnswerReplaced, UnreachableAfterSend, NodeErrorAfterSend, HeightStandsStill };
    struct Case {
        const char* name;
        End end;
        std::string mode;  // the node's transaction mode
        bool lands;        // whether the transfer has landed once the node recovered
        std::string text;  // the failure's text after "outcome unknown for signature SIG: ", or whole
        long status = 0;   // AnswerReplaced: the HTTP answer to the send, once the node took it
        std::string body;
        std::string content_type = "application/json";
    };
    const Case cases[] = {
        {"confirmed", End::Confirmed, "normal", true, ""},
        {"expired", End::Expired, "drop", false, "expired, not executed, you may send it again (the node is at block height "},
        {"send answer lost", End::AnswerLost, "normal", true, "error sending request: "},
        // A gateway fails after it forwarded the transaction: whatever its body, it landed.
        {"gateway error with a JSON body", End::AnswerReplaced, "normal", true,
         "HTTP status 502: RPC response error ?: upstream request timeout", 502,
         R"({"jsonrpc":"2.0","error":{"message":"upstream request timeout"},"id":null})"},
        {"gateway error with an HTML body", End::AnswerReplaced, "normal", true, "HTTP status 502", 502,
         "<html><body>502 Bad Gateway</body></html>", "text/html"},
        {"node error answering the send", End::AnswerReplaced, "hold", true, "RPC response error -32603: Internal error",
         200, R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error"},"id":1})"},
        {"unreadable answer to the send", End::AnswerReplaced, "normal", true, "invalid RPC response: not a JSON object",
         200, "sent", "text/plain"},
        // A refusal answered for a transaction the node ran: the node knows its signature, so the
        // refusal is not believed and the wait confirms it.
        {"refusal answered after running it", End::AnswerReplaced, "normal", true, "", 200,
         R"({"jsonrpc":"2.0","error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"},"id":1})"},
        {"unreachable after sending", End::UnreachableAfterSend, "hold", true, "error sending request: "},
        {"node error after sending", End::NodeErrorAfterSend, "hold", true, "RPC response error -32603: Internal error"},
        {"height stands still", End::HeightStandsStill, "hold", true, "no final status, and the node's block height stayed at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = test_chain::new_url("devnet");
        solana::ClientConfig config = test_chain::client(url).config();
        config.confirm_timeout = std::chrono::milliseconds(300);
        const solana::RpcClient client(config);
        const Keypair payer = test_chain::funded_keypair(url, SOL);
        const Pubkey recipient = Keypair::generate().pubkey();
        const Signed transfer = signed_transfer(client, payer, recipient, 1'000'000);
        const std::string signature = transfer.transaction.signature().to_base58();
        test_chain::set_transaction_mode(url, c.mode, /*expire_blockhash=*/c.end == End::Expired);
        if (c.end == End::AnswerLost)
            test_chain::set_send_faults(url, std::nullopt, /*lose_answer=*/true);
        if (c.end == End::AnswerReplaced)
            test_chain::answer_send_with(url, static_cast<int>(c.status), c.body, c.content_type);
        if (c.end == End::UnreachableAfterSend || c.end == End::NodeErrorAfterSend)
            test_chain::set_send_faults(url, c.end == End::UnreachableAfterSend ? "close" : "rpc");
        if (c.end == End::HeightStandsStill)
            test_chain::hold_block_height(url, true);

        auto result = send(client, transfer);

        if (c.end == End::Confirmed || c.text.empty()) {
            ASSERT_TRUE(result.ok()) << result.error().message;
        } else {
            ASSERT_FALSE(result.ok());
            const std::string& text = result.error().message;
            if (c.end == End::Expired) {
                EXPECT_FALSE(result.error().unknown());
                EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
                EXPECT_NE(text.find("past the last valid block height " + std::to_string(transfer.last_valid) +
                                    " of its blockhash)"),
                          std::string::npos)
                    << text;
            } else {
                EXPECT_TRUE(result.error().unknown());
                const std::string head = "outcome unknown for signature " + signature + ": ";
                EXPECT_EQ(text.rfind(head + c.text, 0), 0u) << text;
                EXPECT_TRUE(text.ends_with("; look it up before sending again")) << text;
            }
        }
        // The node recovers: reachable again, its height moving, held transactions released.
        test_chain::fail_next(url, 0);
        test_chain::hold_block_height(url, false);
        (void)test_chain::release_held(url);
        EXPECT_EQ(client.get_balance(recipient).value(), c.lands ? 1'000'000u : 0u);
        const auto found = client.get_signature_statuses({transfer.transaction.signature()},
                                                         solana::StatusSearch::History).value();
        EXPECT_EQ(found.front().has_value(), c.lands);
    }
}

// The node's refusals before it forwards a transaction fail the send, and nothing lands: a
// preflight that fails, a blockhash it does not know, a signature that does not verify, a
// transaction too large to take.
TEST(ChainSol, RefusalsBeforeForwardingFailTheSend) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    const Pubkey program = Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount", {program.to_base58(), {{"lamports", SOL}, {"executable", true}}});
    const Keypair* signers[] = {&payer};
    const auto built = [&](std::vector<solana::Instruction> instructions, const solana::Hash& blockhash) {
        return Signed{solana::Transaction::build_and_sign(instructions, signers, blockhash).value(), 1'000'000};
    };
    const solana::Hash latest = client.get_latest_blockhash().value().blockhash;
    std::vector<solana::Instruction> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(solana::system::transfer(payer.pubkey(), Keypair::generate().pubkey(), 1'000'000));
    Signed tampered = built({solana::Instruction{program, {solana::AccountMeta::writable_signer(payer.pubkey())}, {1}}},
                            latest);
    tampered.transaction.signatures[0].bytes[5] ^= 1;
    struct Case {
        const char* name;
        Signed sent;
        std::string text;  // the beginning of the failure's text
    };
    const Case cases[] = {
        {"preflight", signed_transfer(client, payer, Keypair::generate().pubkey(), 2 * SOL),
         "RPC response error -32002: insufficient funds"},
        {"unknown blockhash", built({solana::system::transfer(payer.pubkey(), Keypair::generate().pubkey(), SOL / 2)},
                                    solana::Hash{}),
         "RPC response error -32002: Transaction simulation failed: Blockhash not found"},
        {"signature", tampered, "RPC response error -32003: Transaction signature verification failure"},
        {"too large", built(many, latest), "RPC response error -32602: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = send(client, c.sent);
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().unknown()) << result.error().message;
        EXPECT_EQ(result.error().message.rfind(c.text, 0), 0u) << result.error().message;
        EXPECT_FALSE(client.get_signature_statuses({c.sent.transaction.signature()}, solana::StatusSearch::History)
                         .value()
                         .front()
                         .has_value());
    }
    EXPECT_EQ(client.get_balance(payer.pubkey()).value(), SOL);
}

// A held transaction whose blockhash the chain's height passes can no longer land: the chain
// drops it on release, as a real cluster would never execute it.
TEST(ChainSol, AHeldTransactionPastItsLastValidHeightNeverLands) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    const Pubkey recipient = Keypair::generate().pubkey();
    const Signed transfer = signed_transfer(client, payer, recipient, 1'000'000);
    test_chain::set_transaction_mode(url, "hold");
    ASSERT_TRUE(client.send_transaction(transfer.transaction).ok());
    const uint64_t height = client.get_block_height().value();
    // Other tests' blockhashes move the chain's slot meanwhile: at least this far.
    EXPECT_GT(test_chain::advance_block_height(url, transfer.last_valid + 1 - height), transfer.last_valid);
    // The node agrees that the blockhash has expired.
    const json valid =
        test_chain::control(url, "isBlockhashValid",
                            json::array({transfer.transaction.message.recent_blockhash.to_base58(), {{"commitment", "processed"}}}));
    EXPECT_EQ(valid["value"], false);
    EXPECT_EQ(test_chain::release_held(url), 0);
    EXPECT_EQ(client.get_balance(recipient).value(), 0u);
}

TEST(ChainSol, ConfirmationWaitsForAHeldTransaction) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    const Pubkey recipient = Keypair::generate().pubkey();
    test_chain::set_transaction_mode(url, "hold");
    const Signed transaction = signed_transfer(client, payer, recipient, 1'000'000);
    auto pending = std::async(std::launch::async, [&] { return send(client, transaction); });
    // Let a few polling rounds pass, then let the chain execute it.
    for (int i = 0; i < 500; ++i) {
        const auto methods = methods_of(test_chain::request_log(url));
        if (std::count(methods.begin(), methods.end(), "getSignatureStatuses") >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(test_chain::release_held(url), 1);
    auto result = pending.get();
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(client.get_balance(recipient).value(), 1'000'000u);
}

class ChainToken : public ::testing::TestWithParam<bool> {};

TEST_P(ChainToken, MintWithAssociatedAccountAndTransfer) {
    const bool is_2022 = GetParam();
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Pubkey program = solana::token_program_id(is_2022 ? solana::TokenProgram::Token2022 : solana::TokenProgram::Classic);
    const Keypair authority = test_chain::funded_keypair(url);
    const Keypair recipient = Keypair::generate();
    const auto mint = test_chain::create_mint(url, authority, 6, program, authority.pubkey());
    const Pubkey source = test_chain::mint_to_owner(url, authority, mint, authority.pubkey(), 5'000'000);

    // The token transfer as the transfer command builds it: idempotent create, then Transfer.
    const Pubkey destination = solana::associated_token::address(recipient.pubkey(), mint.mint, program);
    const solana::Instruction instructions[] = {
        solana::associated_token::create_idempotent(authority.pubkey(), destination, recipient.pubkey(), mint.mint, program),
        solana::token::transfer(program, source, destination, authority.pubkey(), 1'500'000),
    };
    const Keypair* signers[] = {&authority};
    auto signature = send(client, sign(client, instructions, signers));
    ASSERT_TRUE(signature.ok()) << signature.error().message;

    auto accounts = client.get_token_accounts_by_owner(recipient.pubkey(), program).value();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].pubkey, destination.to_base58());
    EXPECT_EQ(accounts[0].program_owner, program.to_base58());
    // Token-2022's associated accounts carry the immutable-owner extension: 170 bytes, more rent.
    EXPECT_EQ(accounts[0].lamports, is_2022 ? 2'074'080u : 2'039'280u);
    const json& info = accounts[0].parsed["info"];
    EXPECT_EQ(accounts[0].parsed["type"], "account");
    EXPECT_EQ(info["mint"], mint.mint.to_base58());
    EXPECT_EQ(info["owner"], recipient.pubkey().to_base58());
    EXPECT_EQ(info["state"], "initialized");
    EXPECT_EQ(info["tokenAmount"], (json{{"amount", "1500000"}, {"decimals", 6}, {"uiAmount", 1.5}, {"uiAmountString", "1.5"}}));
    if (is_2022)
        EXPECT_EQ(info["extensions"], json::parse(R"([{"extension":"immutableOwner"}])"));
    else
        EXPECT_FALSE(info.contains("extensions"));
    // The other program's filter does not list it.
    EXPECT_TRUE(client.get_token_accounts_by_owner(recipient.pubkey(), solana::token_program_id(is_2022 ? solana::TokenProgram::Classic : solana::TokenProgram::Token2022))
                    .value()
                    .empty());

    const auto supply = client.get_token_supply(mint.mint).value();
    EXPECT_EQ(supply.amount, "5000000");
    EXPECT_EQ(supply.decimals, 6);

    // Freeze, then thaw, the recipient's account with the freeze authority.
    for (const bool freeze : {true, false}) {
        const auto ix = freeze ? solana::token::freeze_account(program, destination, mint.mint, authority.pubkey())
                               : solana::token::thaw_account(program, destination, mint.mint, authority.pubkey());
        ASSERT_TRUE(send(client, sign(client, std::span(&ix, 1), signers)).ok());
        EXPECT_EQ(client.get_token_accounts_by_owner(recipient.pubkey(), program).value()[0].parsed["info"]["state"],
                  freeze ? "frozen" : "initialized");
    }

    // Raw account data arrives the same through both encodings.
    const auto plain = client.get_account_info(mint.mint, solana::AccountEncoding::Base64).value();
    const auto zstd = client.get_account_info(mint.mint, solana::AccountEncoding::Base64Zstd).value();
    ASSERT_TRUE(plain && zstd);
    EXPECT_EQ(plain->data.size(), 82u);
    EXPECT_EQ(zstd->data, plain->data);
    EXPECT_EQ(zstd->owner, program);
}

INSTANTIATE_TEST_SUITE_P(Programs, ChainToken, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Token2022") : std::string("Classic"); });

TEST(ChainToken, SetAuthorityRemovesTheMintAuthority) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair authority = test_chain::funded_keypair(url);
    const auto mint = test_chain::create_mint(url, authority, 0, solana::spl_token_program_id());
    const auto ix = solana::token::set_authority(mint.token_program, mint.mint, solana::token::AuthorityType::MintTokens,
                                                 std::nullopt, authority.pubkey());
    const Keypair* signers[] = {&authority};
    ASSERT_TRUE(send(client, sign(client, std::span(&ix, 1), signers)).ok());
    // Minting now fails in preflight.
    const auto mint_ix = solana::token::mint_to(mint.token_program, mint.mint,
                                                solana::associated_token::address(authority.pubkey(), mint.mint, mint.token_program),
                                                authority.pubkey(), 1);
    auto result = send(client, sign(client, std::span(&mint_ix, 1), signers));
    EXPECT_FALSE(result.ok());
}

TEST(ChainFaults, HealthDelayAndFailures) {
    const auto url = test_chain::new_url("mainnet");
    auto client = test_chain::client(url);
    EXPECT_EQ(client.get_health().value(), "ok");
    test_chain::set_unhealthy(url, true);
    EXPECT_EQ(client.get_health().error().message, "RPC response error -32005: Node is unhealthy");
    test_chain::set_unhealthy(url, false);

    test_chain::fail_next(url, 1, "http");
    EXPECT_EQ(client.get_health().error().message, "HTTP status 500");
    test_chain::fail_next(url, 1, "rpc");
    EXPECT_EQ(client.get_health().error().message, "RPC response error -32603: Internal error");
    test_chain::fail_next(url, 1, "close");
    EXPECT_EQ(client.get_health().error().message.rfind("error sending request: ", 0), 0u);
    EXPECT_EQ(client.get_health().value(), "ok");

    // Another path is not affected by this path's faults.
    test_chain::set_unhealthy(url, true);
    EXPECT_TRUE(test_chain::client(test_chain::new_url("mainnet")).get_health().ok());
    test_chain::set_unhealthy(url, false);

    // The chain serves POST only: a GET is an ordinary response with its status, not an error.
    auto got = http::HttpClient().get(url);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got.value().status, 405);

    test_chain::set_delay(url, std::chrono::milliseconds(1500));
    solana::ClientConfig config = client.config();
    config.timeout = std::chrono::milliseconds(200);
    auto timed = solana::RpcClient(config).get_health();
    ASSERT_FALSE(timed.ok());
    EXPECT_NE(timed.error().message.find("timed out"), std::string::npos) << timed.error().message;
}

TEST(ChainSession, SessionClientUsesTheSessionUrlOrTheDevnetSetting) {
    const auto session_url = test_chain::new_url("custom");
    const auto devnet_url = test_chain::new_url("devnet");
    const Pubkey account = Keypair::generate().pubkey();
    ::setenv("PELMOR_RPC_DEVNET", devnet_url.c_str(), 1);
    session::clear_session();
    auto devnet_client = session::session_rpc_client();
    EXPECT_EQ(devnet_client.url(), devnet_url);
    EXPECT_EQ(devnet_client.commitment(), solana::Commitment::Finalized);
    EXPECT_EQ(devnet_client.config().timeout, std::chrono::seconds(30));
    EXPECT_EQ(devnet_client.get_balance(account).value(), 0u);
    EXPECT_EQ(methods_of(test_chain::request_log(devnet_url)), std::vector<std::string>{"getBalance"});

    session::set_session_rpc_url(session_url);
    EXPECT_EQ(session::session_rpc_client().get_balance(account).value(), 0u);
    EXPECT_EQ(methods_of(test_chain::request_log(session_url)), std::vector<std::string>{"getBalance"});
    session::clear_session();
}

TEST(ChainAsync, ClientRunsInsideRuntimeTasks) {
    const auto url = test_chain::new_url("devnet");
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    const Pubkey recipient = Keypair::generate().pubkey();
    runtime::Runtime runtime(1, 4);
    std::promise<Result<solana::Signature, solana::SendError>> done;
    runtime.spawn([&] {
        const solana::RpcClient client(test_chain::client(url).config());
        auto blockhash = client.get_latest_blockhash();
        if (!blockhash.ok()) {
            done.set_value(fail(solana::SendError{solana::SendError::Outcome::Failed, blockhash.error().message}));
            return;
        }
        const auto ix = solana::system::transfer(payer.pubkey(), recipient, 5'000'000);
        const Keypair* signers[] = {&payer};
        auto tx = solana::Transaction::build_and_sign(std::span(&ix, 1), signers, blockhash.value().blockhash);
        done.set_value(client.send_and_confirm_transaction(tx.value(), blockhash.value().last_valid_block_height));
    });
    auto result = done.get_future().get();
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(test_chain::client(url).get_balance(recipient).value(), 5'000'000u);
}

// An executable account set by the test is a placeholder program: a transaction invoking it is
// verified and recorded, answered as succeeded, and not executed.
TEST(ChainCapture, PlaceholderProgramTransactionsAreVerifiedRecordedAndNotRun) {
    const auto url = test_chain::new_url("devnet");
    const auto client = test_chain::client(url);
    const Keypair payer = test_chain::funded_keypair(url, SOL);
    const Pubkey program = Keypair::generate().pubkey();
    const Pubkey recipient = Keypair::generate().pubkey();
    test_chain::control(url, "pelmor_setAccount", {program.to_base58(), {{"lamports", 1}, {"executable", true}}});
    EXPECT_TRUE(client.get_account_info(program).value()->executable);

    const solana::Instruction instructions[] = {
        solana::system::transfer(payer.pubkey(), recipient, SOL / 2),
        solana::Instruction{program, {solana::AccountMeta::writable_signer(payer.pubkey())}, {1, 2, 3}},
    };
    const Keypair* signers[] = {&payer};
    const Signed signed_transaction = sign(client, instructions, signers);
    const solana::Transaction& transaction = signed_transaction.transaction;
    (void)test_chain::request_log(url, /*clear=*/true);
    auto signature = send(client, signed_transaction);
    ASSERT_TRUE(signature.ok()) << signature.error().message;
    const json log = test_chain::request_log(url);
    ASSERT_EQ(log.at(0)["method"], "sendTransaction");
    EXPECT_EQ(log.at(0)["params"][0], transaction.to_base64());
    EXPECT_EQ(client.get_balance(recipient).value(), 0u);  // nothing ran

    // A signature that does not verify is refused.
    auto tampered = solana::Transaction::build_and_sign(instructions, signers, client.get_latest_blockhash().value().blockhash).value();
    tampered.signatures[0].bytes[5] ^= 1;
    auto refused = client.send_transaction(tampered);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("Transaction signature verification failure"), std::string::npos)
        << refused.error().message;

    // Without the placeholder the same instructions run for real and fail on the missing program.
    test_chain::control(url, "pelmor_setAccount", {program.to_base58(), {{"lamports", 1}}});
    auto normal = solana::Transaction::build_and_sign(instructions, signers, client.get_latest_blockhash().value().blockhash).value();
    EXPECT_FALSE(client.send_transaction(normal).ok());
}

}  // namespace
}  // namespace pelmor
