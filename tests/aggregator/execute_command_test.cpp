// ultra_execute_order against the fake aggregator: what it signs, where, and what it refuses to
// sign before anything reaches the aggregator.
#include <future>
#include <thread>

#include "order_fixture.h"

namespace pelmor::ultra {
namespace {

// Each round walks one order through both commands: ultra_get_order fetches it from the scripted
// server, aggregator_lands() sets up the answer to the execution, and ultra_execute_order signs
// and posts. The round runs once per message version, because a v0 message and a legacy one are
// serialized differently and the signature has to cover the bytes of either.
TEST_F(ExecuteCommand, SignsTheOrdersTransactionInTheWalletsSlotAndPostsItWithTheRequestId) {
    for (const MessageVersion version : {MessageVersion::V0, MessageVersion::Legacy}) {
        SCOPED_TRACE(version == MessageVersion::V0 ? "v0" : "legacy");
        const solana::VersionedTransaction order =
            order_transaction(m_keypair.pubkey(), m_recipient, version, m_table);
        // The order's transaction and request id as ultra_get_order hands them over.
        aggregator.server.answer_with(ScriptedAnswer::json(200, order_body(base64_of(order), "019a-req")));
        // A failed fetch would come back as "error: ..." text, which is not JSON, so the parse
        // throws here instead of letting the test go on with an empty order.
        const auto fetched = nlohmann::json::parse(testing::answer_of(
            "ultra_get_order", {{"walletPubkey", m_keypair.pubkey().to_base58()}, {"inputMint", SOL},
                                {"outputMint", out()}, {"amount", 10'000'000}}));
        aggregator_lands();

        // Blanks and line ends around the base64 text must be trimmed before decoding. The wallet
        // id gets no such leniency, as the case with a leading space in
        // RefusesBeforeSendingWhatItCannotSign shows.
        const std::string answer = execute(m_wallet_id, " \n\t" + fetched["transaction"].get<std::string>() + "\r\n ",
                                           fetched["requestId"].get<std::string>());
        EXPECT_EQ(answer, verdict());

        // The server has also recorded the fetch, and in the second round the whole first round,
        // so only the last request is the execution.
        const auto request = aggregator.server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/ultra/v1/execute");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_FALSE(request.header("User-Agent").has_value());
        // The ordered parser keeps the keys as they were sent. The raw comparison below then pins
        // the key order and the absence of spaces; it takes the signed transaction from the body
        // itself, so that value is checked separately further down.
        const auto body = nlohmann::ordered_json::parse(request.body);
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(request.body, R"({"signedTransaction":")" + body["signedTransaction"].get<std::string>() +
                                    R"(","requestId":"019a-req"})");

        // A signature covers the message bytes and nothing else, so the message must come back
        // byte for byte. Signature slots follow the order of the signer accounts: the fee payer
        // has slot 0 and the wallet, as second signer, slot 1.
        const auto wire = crypto::base64_decode(body["signedTransaction"].get<std::string>()).value();
        const auto sent = solana::VersionedTransaction::deserialize(wire).value();
        EXPECT_TRUE(std::ranges::equal(sent.message_bytes(), order.message_bytes()));
        EXPECT_EQ(sent.signatures()[0], solana::Signature{});  // the fee payer's slot is the aggregator's
        EXPECT_TRUE(solana::verify_signature(m_keypair.pubkey(), sent.message_bytes(), sent.signatures()[1]));
    }
}

TEST_F(ExecuteCommand, SignsWithTheKeyOfTheStoredSecretNotTheStoredPublicKey) {
    // From here the row's public key belongs to a different key than its stored secret. The order
    // still asks for m_keypair's signature, so it can only go through if the signer's key is
    // derived from the secret.
    sql("UPDATE wallets SET public_key = '" + key_of(60).to_base58() + "' WHERE id = '" + m_wallet_id + "'");
    const std::string order = gasless_order();
    // An order has to be fetched before it is executed: the command refuses a transaction that no
    // fetched order with the given request id holds.
    fetch_order(order_body(order, "r-1"));
    const std::string answer = execute(m_wallet_id, order);
    EXPECT_EQ(answer, verdict());
    EXPECT_EQ(executions(), 1u);
}

// No order is fetched in this test, yet none of the answers complains about that. The wallet
// lookup, the decoding of the transaction and the search for the wallet's signer slot therefore
// all come before the comparison with the fetched order.
TEST_F(ExecuteCommand, RefusesBeforeSendingWhatItCannotSign) {
    const std::string good = gasless_order();
    // A complete transaction with one zero byte after it: the reader must consume the input to its
    // end, not stop once it has a whole transaction.
    auto with_tail = crypto::base64_decode(good).value();
    with_tail.push_back(0);
    const std::string not_signer = "sign tx: wallet " + m_keypair.pubkey().to_base58() +
                                   " is not a required signer of the order's transaction";
    // The wallet among the accounts, but not among the signers.
    solana::VersionedMessage reader_only =
        order_transaction(key_of(61), m_keypair.pubkey(), MessageVersion::Legacy).message();
    // Each case pairs the wallet id and transaction passed in with the error text expected. The id
    // is used verbatim, hence the two spaces in the third message. A transaction of blanks is
    // trimmed to nothing, decodes to zero bytes and so counts as truncated, not as bad base64.
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{m_watch_id, good}, "Wallet not found: " + m_watch_id},
        {{"no-such-wallet", good}, "Wallet not found: no-such-wallet"},
        {{" " + m_wallet_id, good}, "Wallet not found:  " + m_wallet_id},
        {{m_wallet_id, base64_of(order_transaction(key_of(61), m_recipient, MessageVersion::V0))},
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
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the text and leaves the detail after the colon open. A mismatch prints the
    // whole answer.
    EXPECT_EQ(evm.rfind("error: sign tx: wallet key is not a base58 Solana keypair: ", 0), 0u) << evm;
    // A missing requestId is turned down while the arguments are read, although the wallet and the
    // transaction are both good.
    EXPECT_EQ(testing::answer_of("ultra_execute_order", {{"walletId", m_wallet_id}, {"txBase64", good}}),
              "error: invalid args `requestId` for command `ultra_execute_order`: command ultra_execute_order "
              "missing required key requestId");
    // One check covers every refusal above, since the server records whatever reaches it and this
    // test makes no fetch of its own.
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(ExecuteCommand, WithoutAnUnsealedDatabaseNothingIsSent) {
    // The session goes away after the fixture's setup, so the refusal must name the sealed
    // database and not an unknown wallet.
    session::clear_session();
    EXPECT_EQ(execute(m_wallet_id, gasless_order()), std::string("error: ") + NOT_UNSEALED);
    EXPECT_TRUE(aggregator.server.requests().empty());
}

// Once posted, the order is the aggregator's to send whatever it answers: the answer is the
// node's verdict on the transaction's own signature. The aggregator's word on the status or the
// signature is not believed; an error, a dropped connection or an unreadable answer after the post
// leaves the outcome unknown, naming the signature to look up; and the execution is posted once.
TEST_F(ExecuteCommand, AnswersTheNodesVerdictOnTheSwapsOwnSignature) {
    // The percent sign that follows this text in the table stands for the landed signature, which
    // is known only after a row has run; the loop fills it in before comparing.
    const std::string unknown = "error: outcome unknown for signature ";
    // One behaviour of the aggregator after the post and the answer it must lead to. The beginning
    // of expected selects the comparison in the loop: "Success" and "Failed: " are checked as
    // whole verdicts, anything else as the start of an error text.
    struct Case {
        const char* name;
        Landing landing;
        std::string expected;  // "Success", "Failed: <error>", or the beginning of an unknown outcome's text
        bool presigned = true;  // the aggregator signed its slot before the wallet
    };
    // This has to run between the post and the landing. Run earlier, it would make the command's
    // own simulation fail, and the order would be refused without ever being posted.
    const auto drop_delivery = [this] {
        // The aggregator empties the account the output comes from before it sends the order.
        const solana::Instruction empty[] = {solana::token::transfer(solana::spl_token_program_id(), m_aggregator_out,
                                                                     m_wallet_out, m_fee_payer.pubkey(),
                                                                     token_amount(m_url, m_aggregator_out))};
        // The fee payer is the owner of the emptied account, so its signature alone is enough for
        // the transfer.
        const solana::Keypair* signers[] = {&m_fee_payer};
        test_chain::send(m_url, empty, signers);
    };
    // A transaction is identified by its first signature, which is the fee payer's. When the
    // aggregator has signed beforehand, the wallet knows that signature before it posts and can
    // ignore whatever the answer names. Without it, the wallet depends on the answer: a signature
    // that fits the transaction can be followed to a verdict, while "5sig" cannot, and all that is
    // left to report is the wallet's own signature.
    const std::vector<Case> cases = {
        {"lands it and says so", {}, "Success"},
        {"lands it and says it failed", {.status = "Failed"}, "Success"},
        {"lands it and names another signature",
         {.answer = ScriptedAnswer::json(200, R"({"status":"Success","signature":"5sig"})")}, "Success"},
        {"lands it without signing first and names its signature", {}, "Success", false},
        {"lands it and answers an error", {.answer = ScriptedAnswer::json(500, "")},
         unknown + "%: the aggregator's answer to its execution: Ultra API error: ; look it up before sending again"},
        {"lands it and answers what cannot be read", {.answer = ScriptedAnswer::json(200, R"({"signature":"5sig"})")},
         unknown + "%: the aggregator's answer to its execution: error decoding response body; look it up before "
                   "sending again"},
        {"lands it and drops the connection", {.answer = ScriptedAnswer::with(ScriptedAnswer::Behaviour::Close)},
         unknown + "%: the aggregator's answer to its execution: error sending request for url (" +
             aggregator.server.origin() + "/ultra/v1/execute); look it up before sending again"},
        {"lands it without signing first and names another signature",
         {.answer = ScriptedAnswer::json(200, R"({"status":"Success","signature":"5sig"})")},
         "error: outcome unknown for the transaction the wallet signed as ", false},
        // Last: the output's source stays empty.
        {"says it succeeded where the swap failed on chain", {.before = drop_delivery},
         "Failed: Error processing Instruction 1: custom program error: 0x1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        solana::VersionedTransaction order = order_transaction(m_keypair.pubkey(), m_recipient, MessageVersion::V0, m_table);
        // This fills slot 0, so the transaction's identifying signature is already in the text
        // handed to the wallet.
        if (row.presigned) {
            ASSERT_TRUE(order.sign(m_fee_payer));
        }
        const std::string wire = base64_of(order);
        // The row's name doubles as the request id, which keeps the orders of different rows
        // apart.
        fetch_order(order_body(wire, row.name), SOL, 10'000'000);
        aggregator_lands(row.landing);
        // Executions add up over the rows, so each row compares with the count taken just before
        // it. A retry after an error or a dropped connection would show up as a second post.
        const size_t posted = executions();
        const std::string answer = execute(m_wallet_id, wire, row.name);
        EXPECT_EQ(executions(), posted + 1);
        const std::string signature = landed();
        if (row.expected == "Success") {
            EXPECT_EQ(answer, verdict());
        } else if (row.expected.rfind("Failed: ", 0) == 0) {
            // "Failed: " is eight characters long; what follows it is the error expected inside
            // the verdict.
            EXPECT_EQ(answer, verdict("Failed", row.expected.substr(8)));
        } else {
            // Rows without a percent sign keep their text as it is. Only the beginning is
            // compared, because the row that has no usable signature goes on with the wallet's
            // signature, which the table leaves out.
            std::string expected = row.expected;
            if (const size_t at = expected.find('%'); at != std::string::npos)
                expected.replace(at, 1, signature);
            EXPECT_EQ(answer.rfind(expected, 0), 0u) << answer;
        }
        // Whatever the aggregator said, the transaction is on the chain under that signature.
        const auto status = test_chain::client(m_mainnet).get_signature_statuses(
            {solana::Signature::parse(signature).value()}, solana::StatusSearch::History);
        // The first check is that the node answered at all, the second that it knows the
        // signature. A status exists for a transaction that failed on chain too, so this holds for
        // the last row as well.
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_TRUE(status->front().has_value());
    }
}

// An aggregator that never sends the order and says it failed: the order may still land while its
// blockhash is valid, so the wait goes on until the node no longer holds the blockhash valid; the
// swap then failed, and the user may ask again.
TEST_F(ExecuteCommand, AnOrderTheAggregatorKeepsFailsOnlyOnceItsBlockhashExpired) {
    // The fee payer signs first, so the command knows which signature to look for even though the
    // transaction never lands.
    solana::VersionedTransaction order = order_transaction(m_keypair.pubkey(), m_recipient, MessageVersion::V0, m_table);
    ASSERT_TRUE(order.sign(m_fee_payer));
    const std::string wire = base64_of(order);
    fetch_order(order_body(wire, "kept"));
    aggregator_lands({.status = "Failed", .lands = false});
    (void)test_chain::request_log(m_mainnet, /*clear=*/true);
    // The command blocks until it has a verdict, so it runs on its own thread while the test moves
    // the chain. The future's destructor waits for that thread, which keeps the captured locals
    // alive even if an assertion leaves the test early.
    auto running = std::async(std::launch::async, [&] { return execute(m_wallet_id, wire, "kept"); });
    // Once the command waits on the node with the blockhash still valid, the node moves past it.
    const auto waiting = [&] {
        // The log was cleared just before the command started, so a getSignatureStatuses call
        // found here comes from the command's wait and not from the setup.
        const auto log = test_chain::request_log(m_mainnet);
        // The projection reduces each logged call to its method name, with an empty string for an
        // entry that has none, and the count compares those names.
        return std::ranges::count(log, std::string("getSignatureStatuses"),
                                  [](const nlohmann::json& call) { return call.value("method", ""); }) > 0;
    };
    // At most 3,000 rounds of 10 ms, about 30 seconds, so a command that never asks the node fails
    // the test instead of hanging the loop.
    for (int spin = 0; spin < 3'000 && !waiting(); ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waiting());
    // The aggregator has already said "Failed", yet the command is still running: its word alone
    // does not end the wait while the blockhash is valid.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Twice the maximum age puts the chain well past the last block at which the blockhash counts,
    // wherever within its lifetime the order was built.
    test_chain::advance_block_height(m_mainnet, 2 * solana::MAX_BLOCKHASH_AGE);
    EXPECT_EQ(running.get(),
              verdict("Failed", "expired, not executed, you may send it again (its blockhash is no longer valid on the node)"));
    // The long wait must not lead to a second post of the same order.
    EXPECT_EQ(executions(), 1u);
}


TEST_F(ExecuteCommand, RefusesAnOrderTransactionThatTakesMoreThanItsOrderBeforeSigning) {
    using solana::Instruction;
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto other_mint = test_chain::create_mint(m_url, pool, 6, solana::spl_token_program_id());
    // The wallet holds exactly the 1,000 units that transfer_out moves and delegate approves. The
    // single unit minted to the pool gives it a token account to receive them.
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
    // Two signers, of which the last is read-only, and one read-only account among the rest. So
    // the aggregator signs and pays, the wallet only signs, and of the other static keys just the
    // token program at index 5 is read-only.
    through_table.header = {2, 1, 1};
    through_table.static_account_keys = {aggregator_key, wallet, pool_tokens, m_aggregator_out, m_wallet_out,
                                         solana::spl_token_program_id()};
    through_table.recent_blockhash = test_chain::client(m_url).get_latest_blockhash().value().blockhash;
    // Entry 0 of the table is loaded as writable and none as read-only. Loaded addresses are
    // numbered after the six static keys, so the wallet's token account becomes index 6 without
    // appearing in the message itself.
    through_table.address_table_lookups = {{put_lookup_table(m_url, table_addresses), {0}, {}}};
    // The token program's transfer data by hand: the tag 3, then the amount as eight bytes, lowest
    // first. For 1,000 those are 232, 3 and six zeros.
    std::vector<uint8_t> token_transfer = {3};
    for (int i = 0; i < 8; ++i)
        token_transfer.push_back(static_cast<uint8_t>(uint64_t{1'000} >> (8 * i)));
    // Both instructions call the program at index 5 with source, destination and owner. The first
    // moves tokens from the looked-up account 6 to the pool's account 2 under the wallet's
    // signature; the second is the delivery from 3 to 4 under the aggregator's.
    through_table.instructions = {{5, {6, 2, 1}, token_transfer}, {5, {3, 4, 0}, deliver().data}};

    const std::string mismatch = "error: order transaction does not match the order: ";
    struct Case {
        const char* name;
        solana::VersionedTransaction transaction;
        std::string input_mint;
        std::string in_amount;
        std::string expected;
    };
    // Each order delivers what it promises: only what it takes besides can be the reason.
    const Instruction drain[] = {solana::system::transfer(wallet, aggregator_key, 4'990'000'000), deliver()};
    // More than the wallet holds. Its row names the same 6,000,000,000 as inAmount, so the amount
    // is within the order and only the failed simulation can be the reason.
    const Instruction overdraw[] = {solana::system::transfer(wallet, aggregator_key, 6'000'000'000), deliver()};
    const Instruction spend_other[] = {transfer_out(), deliver()};
    // An approval moves nothing, so a comparison of balances alone would let it pass. Its row even
    // names the mint and the 1,000 units as the order's input, which shows that a delegate is
    // refused whatever the amount.
    const Instruction delegate[] = {approve(wallet_tokens, aggregator_key, wallet, 1'000), deliver()};
    // The allowance is the order's input plus the network fee where the wallet pays it. With two
    // signatures at 5,000 lamports each, 10,000,000 becomes 10,010,000, and the drain costs
    // 4,990,000,000 + 10,000. As second signer the wallet pays no fee, so both figures drop by
    // 10,000. The row with 999 against 1,000 sits one unit over the limit.
    const Case cases[] = {
        {"drains the wallet, which pays the fee",
         build_order(m_url, drain, wallet, MessageVersion::Legacy, {&m_fee_payer}), SOL, "10000000",
         mismatch + "the wallet would lose 4990010000 lamports where the order allows 10010000"},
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
        {"fails in simulation", build_order(m_url, overdraw, wallet, MessageVersion::Legacy, {&m_fee_payer}), SOL,
         "6000000000",
         mismatch + "the simulation failed: Error processing Instruction 0: custom program error: 0x1"},
        {"belongs to an order without an input",
         build_order(m_url, drain, wallet, MessageVersion::Legacy, {&m_fee_payer}), SOL, "",
         mismatch + "the order's inAmount is not an amount"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string transaction = base64_of(row.transaction);
        // Request and order name the same mint and amount here, so the two agree and the refusal
        // has to come from what the transaction does. An empty inAmount is requested as 0, since
        // stoull throws on empty text.
        fetch_order(order_body(transaction, row.name, row.input_mint, row.in_amount), row.input_mint,
                    row.in_amount.empty() ? 0 : std::stoull(row.in_amount));
        EXPECT_EQ(execute(m_wallet_id, transaction, row.name), row.expected);
        EXPECT_EQ(executions(), 0u);
    }
    // The chain itself confirms it: after all the refusals the wallet has paid neither a transfer
    // nor a fee.
    EXPECT_EQ(test_chain::client(m_url).get_balance(wallet).value(), WALLET_LAMPORTS);

    // A transaction of no order fetched, or of another order than the request id's.
    const std::string unknown = mismatch + "no order fetched with this request id holds this transaction";
    // Both transactions were fetched in the loop, each under its own row's name. The first call
    // gives a request id that was never used, the second the id of a different order, so id and
    // transaction must belong together.
    EXPECT_EQ(execute(m_wallet_id, base64_of(cases[0].transaction), "never-fetched"), unknown);
    EXPECT_EQ(execute(m_wallet_id, base64_of(cases[1].transaction), cases[0].name), unknown);
    EXPECT_EQ(executions(), 0u);
}


// A hostile aggregator's orders, each a transaction that would land if the wallet signed it: the
// wallet asks to sell 0.01 SOL (or 1 unit of its token), and each order takes SOL, tokens or power
// that the user never asked to give. Nothing reaches the aggregator's execution, and afterwards
// the wallet holds what it held and every authority it had.
TEST_F(ExecuteCommand, RefusesEveryOrderThatTakesWhatTheUserDidNotAskFor) {
    using solana::Instruction;
    // Listed, the stake program's own instructions reach the check of what they change.
    const ScopedSetting listed("PELMOR_SWAP_PROGRAMS", stake_program().to_base58());
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const auto classic_mint = test_chain::create_mint(m_url, m_keypair, 6, solana::spl_token_program_id(), wallet);
    const auto extended_mint = test_chain::create_mint(m_url, m_keypair, 6, solana::token_2022_program_id(), wallet);
    const solana::Keypair issuer = test_chain::funded_keypair(m_url);
    const auto usdc = test_chain::create_mint(m_url, issuer, 6, solana::spl_token_program_id());
    // The wallet holds 1 USDC to sell.
    (void)test_chain::mint_to_owner(m_url, issuer, usdc, wallet, 1'000'000);
    // The aggregator can both mint and freeze this token, which is what the ransom row needs to
    // lock an account that belongs to the wallet.
    const auto aggregator_mint =
        test_chain::create_mint(m_url, m_fee_payer, 0, solana::spl_token_program_id(), aggregator_key);
    const Pubkey nonce = put_nonce_account(m_url, wallet, 3'000'000'000);
    const Pubkey aggregator_nonce = put_nonce_account(m_url, aggregator_key, 3'000'000'000);
    const Pubkey stake = put_stake_account(m_url, wallet, 3'000'000'000);
    // Only the address is worked out here. The account would be created by the ransom order
    // itself, so its absence at the end shows that the order never ran.
    const Pubkey ransom_account = solana::associated_token::address(wallet, aggregator_mint.mint, aggregator_mint.token_program);
    const Pubkey aggregator_classic =
        solana::associated_token::address(aggregator_key, classic_mint.mint, classic_mint.token_program);

    const auto rpc = test_chain::client(m_url);
    // Read after the setup, because the wallet's key was used to create mints above and its
    // balance need no longer be the fixture's starting amount.
    const uint64_t balance = rpc.get_balance(wallet).value();
    const MintView classic_before = mint_on_chain(m_url, classic_mint.mint);
    const MintView extended_before = mint_on_chain(m_url, extended_mint.mint);

    const std::string sol_asked = "10000000";
    const std::string usdc_text = usdc.mint.to_base58();
    const std::string mismatch = "error: order transaction does not match the order: ";
    // The rule behind most of the authority rows: an account whose data contains the wallet's key
    // may give the wallet power over it, so an order that changes such an account is refused,
    // whichever program owns it.
    const std::string names_wallet = ", whose data names the wallet's key";
    const auto set_authority = [&](const auto& mint, solana::token::AuthorityType type) {
        return solana::token::set_authority(mint.token_program, mint.mint, type, aggregator_key, wallet);
    };
    // The asked fields are what the user requests from ultra_get_order, the order fields what the
    // aggregator's answer claims. By default both say 0.01 SOL, so a row sets them only where the
    // claim or the request is the point. wallet_pays chooses the fee payer and with it the message
    // version.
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
    // The figures follow from the fees. A limit of 1,400,000 units at 3,500,000,000 millionths of
    // a lamport costs 4,900,000,000 lamports. Without a limit, 206,000 units at 40,000 cost 8,240;
    // with 10,000 for two signatures and the 10,000,000 asked for, that allows 10,018,240. In the
    // durable nonce row the transfer is exactly the amount asked for, so the nonce is the only
    // thing wrong with it.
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
         .expected = mismatch + "the wallet would lose 4990010000 lamports where the order allows 10000"},
        {.name = "spends the wallet's SOL on a priority fee",
         .instructions = {compute_unit_limit(1'400'000), compute_unit_price(3'500'000'000)},
         .wallet_pays = true,
         .expected = mismatch + "its priority fee of 4900000000 lamports is above the ceiling of 10000000 lamports "
                                "(PELMOR_MAX_PRIORITY_FEE_LAMPORTS)"},
        // Without a limit the runtime charges 206,000 units here (two built-in instructions and the
        // token program's delivery), and the allowance is what it charges: the rest of a
        // 1.4M-unit allowance is no longer there to be taken.
        {.name = "takes what a price without a limit would have allowed",
         .instructions = {compute_unit_price(40'000), solana::system::transfer(wallet, aggregator_key, 1'300'000'000)},
         .wallet_pays = true,
         .expected = mismatch + "the wallet would lose 1300018240 lamports where the order allows 10018240"},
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
         .expected = mismatch + "it leaves the wallet's token account " + ransom_account.to_base58() + " frozen"},
        {.name = "stays valid after its blockhash through a durable nonce",
         .instructions = {advance_nonce(aggregator_nonce, aggregator_key),
                          solana::system::transfer(wallet, aggregator_key, 10'000'000)},
         .expected = mismatch + "it uses a durable nonce, so it would stay valid after its blockhash expires"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each order delivers what it promises: only what it takes besides can be the reason.
        std::vector<Instruction> instructions = row.instructions;
        // The delivery goes last because a durable nonce is recognised only when its advance is
        // the first instruction.
        instructions.push_back(deliver());
        // Only the aggregator signs here, as it would before handing out an order; the wallet's
        // slot stays open for the command to fill or refuse.
        const auto transaction =
            build_order(m_url, instructions, row.wallet_pays ? wallet : aggregator_key,
                        row.wallet_pays ? MessageVersion::Legacy : MessageVersion::V0, {&m_fee_payer});
        // A real attack: the chain would run it.
        const auto simulated = rpc.simulate_transaction(transaction.serialize(), {});
        // The call must succeed and the run must report no error. Otherwise a row could be refused
        // for a failed simulation and prove nothing about the rule it is meant for.
        ASSERT_TRUE(simulated) << simulated.error().message;
        EXPECT_TRUE(simulated->err.is_null()) << simulated->err.dump();

        const std::string wire = base64_of(transaction);
        // Unlike in the previous test, the order's claim and the user's request are passed
        // separately, so they can disagree and the command has to hold the one against the other.
        fetch_order(order_body(wire, row.name, row.order_mint, row.order_amount), row.asked_mint,
                    std::stoull(row.asked_amount));
        EXPECT_EQ(execute(m_wallet_id, wire, row.name), row.expected);
    }
    // Checked once after the loop: simulating changes nothing on the chain, so a single order that
    // had been sent would show in one of these values.
    EXPECT_EQ(executions(), 0u);
    EXPECT_EQ(rpc.get_balance(wallet).value(), balance);
    EXPECT_EQ(mint_on_chain(m_url, classic_mint.mint), classic_before);
    EXPECT_EQ(mint_on_chain(m_url, extended_mint.mint), extended_before);
    // The nonce and stake accounts still hold the 3 SOL they were set up with, so neither
    // withdrawal of 2 SOL took place.
    EXPECT_EQ(rpc.get_balance(nonce).value(), 3'000'000'000u);
    EXPECT_EQ(rpc.get_balance(stake).value(), 3'000'000'000u);
    EXPECT_FALSE(rpc.get_account_info(ransom_account).value().has_value());
}


TEST_F(ExecuteCommand, RefusesAnOrderNamingAnAccountTheNodeWillNotGive) {
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey book = solana::Keypair::generate().pubkey();
    // The account is written straight into the chain's state with an arbitrary owner and contents;
    // the test needs it only to exist and to be named by the order.
    test_chain::control(m_url, "pelmor_setAccount",
                        {book.to_base58(), {{"lamports", 1'000'000'000},
                                            {"data", crypto::base64_encode(std::vector<uint8_t>(1024, 7))},
                                            {"owner", key_of(70).to_base58()}}});
    // A plain transfer of 0.01 SOL with one more writable account attached. The system program
    // does not use extra accounts, so the order names the account without doing anything to it.
    solana::Instruction swap = solana::system::transfer(wallet, m_recipient, 10'000'000);
    swap.accounts.push_back(solana::AccountMeta::writable(book));
    const solana::Instruction instructions[] = {swap, deliver()};
    const std::string transaction =
        base64_of(build_order(m_url, instructions, wallet, MessageVersion::Legacy, {&m_fee_payer}));
    // Reading the account starts to fail only after the order has been fetched, so the refusal
    // belongs to the execution.
    fetch_order(order_body(transaction, "book"));
    // The refusal says which account and why.
    test_chain::fail_account(m_mainnet, book, "rpc");
    // An account whose state cannot be read cannot be checked for changes, so the command refuses
    // the whole order instead of skipping that account. The answer passes on the node's own error
    // code and text.
    EXPECT_EQ(execute(m_wallet_id, transaction, "book"),
              "error: order transaction does not match the order: the account " + book.to_base58() +
                  " could not be read: RPC response error -32603: Internal error");
    EXPECT_EQ(executions(), 0u);
}

}  // namespace
}  // namespace pelmor::ultra
