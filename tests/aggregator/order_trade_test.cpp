// Orders signed only for their trade, on the local test chain: honest orders of each shape sign,
// post and land; hostile ones, each a transaction the chain would run that also delivers the
// promised output, reach no execution and leave the wallet as it was.
#include "order_fixture.h"

namespace pelmor::ultra {
namespace {

using solana::Instruction;

// InitializeAccount3 (18): account (writable), mint; data 18, the owner.
Instruction initialize_account3(const Pubkey& program, const Pubkey& account, const Pubkey& mint, const Pubkey& owner) {
    std::vector<uint8_t> data = {18};
    put_key(data, owner);
    return {program, {solana::AccountMeta::writable(account), solana::AccountMeta::readonly(mint)}, std::move(data)};
}

// InitializeMultisig2 (19): multisig (writable), then its signers; data 19, m.
Instruction initialize_multisig2(const Pubkey& program, const Pubkey& multisig, std::span<const Pubkey> signers,
                                 uint8_t m) {
    Instruction instruction{program, {solana::AccountMeta::writable(multisig)}, {19, m}};
    for (const auto& signer : signers)
        instruction.accounts.push_back(solana::AccountMeta::readonly(signer));
    return instruction;
}

// A token instruction whose authority (the last account) is a multisig, signed by `signer`.
Instruction as_multisig(Instruction instruction, const Pubkey& signer) {
    instruction.accounts.back().is_signer = false;
    instruction.accounts.push_back(solana::AccountMeta::readonly_signer(signer));
    return instruction;
}

uint64_t token_amount(const std::string& url, const Pubkey& account) {
    const auto info = test_chain::client(url).get_account_info(account).value();
    if (!info || info->data.size() < 72)
        return 0;
    uint64_t amount = 0;
    for (int i = 7; i >= 0; --i)
        amount = amount << 8 | info->data[64 + i];
    return amount;
}

// An account's data, of up to the largest size an account may have.
std::vector<uint8_t> account_data(const std::string& url, const Pubkey& account) {
    const Pubkey one[] = {account};
    const solana::AccountDataBound bound{solana::MAX_ACCOUNT_SIZE, solana::MAX_ACCOUNT_SIZE};
    return test_chain::client(url).get_multiple_accounts(one, solana::AccountEncoding::Base64, bound).value().at(0).value().data;
}

class OrderTrade : public ExecuteCommand {
protected:
    void SetUp() override {
        ExecuteCommand::SetUp();
        m_rpc.emplace(test_chain::client(m_url));
    }
    const solana::RpcClient& rpc() const { return *m_rpc; }
    uint64_t rent(uint64_t size) const { return rpc().get_minimum_balance_for_rent_exemption(size).value(); }

    // A new token account `account` of `owner` at `size` bytes, paid by `payer`.
    std::vector<Instruction> new_token_account(const Pubkey& payer, const Pubkey& account, const test_chain::TestMint& mint,
                                               const Pubkey& owner, uint64_t size) const {
        return {solana::system::create_account(payer, account, rent(size), size, mint.token_program),
                initialize_account3(mint.token_program, account, mint.mint, owner)};
    }
    // Sends an order's transaction as it was posted to the aggregator: it lands on the chain.
    void land_posted_order() const {
        const auto body = nlohmann::json::parse(aggregator.server.requests().back().body);
        const auto sent =
            rpc().request("sendTransaction", nlohmann::json::array({body["signedTransaction"], {{"encoding", "base64"}}}));
        ASSERT_TRUE(sent) << sent.error().message;
    }

    std::optional<solana::RpcClient> m_rpc;
};

TEST_F(OrderTrade, SignsHonestOrdersOfEachShapeAndTheyLand) {
    const Pubkey wallet = m_keypair.pubkey();
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto classic = solana::spl_token_program_id();
    const auto first = test_chain::create_mint(m_url, pool, 6, classic);
    const auto second = test_chain::create_mint(m_url, pool, 6, classic);
    const auto extended = test_chain::create_mint(m_url, pool, 6, solana::token_2022_program_id());
    const Pubkey pool_first = test_chain::mint_to_owner(m_url, pool, first, pool.pubkey(), 1'000'000);
    const Pubkey pool_second = test_chain::mint_to_owner(m_url, pool, second, pool.pubkey(), 1'000'000);
    const Pubkey pool_extended = test_chain::mint_to_owner(m_url, pool, extended, pool.pubkey(), 1'000'000);
    const Pubkey native = solana::native_mint_id();
    const Pubkey pool_wrapped = solana::associated_token::address(pool.pubkey(), native, classic);
    {
        const Instruction make[] = {solana::associated_token::create_idempotent(pool.pubkey(), pool_wrapped,
                                                                                 pool.pubkey(), native, classic)};
        const solana::Keypair* signers[] = {&pool};
        test_chain::send(m_url, make, signers);
    }
    const auto wallet_account = [&](const test_chain::TestMint& mint) {
        return solana::associated_token::address(wallet, mint.mint, mint.token_program);
    };
    const Pubkey wallet_wrapped = solana::associated_token::address(wallet, native, classic);
    const auto new_wallet_account = [&](const test_chain::TestMint& mint) {
        return solana::associated_token::create_idempotent(wallet, wallet_account(mint), wallet, mint.mint,
                                                           mint.token_program);
    };
    const auto pool_pays = [&](const test_chain::TestMint& mint, const Pubkey& from, uint64_t amount) {
        return solana::token::transfer(mint.token_program, from, wallet_account(mint), pool.pubkey(), amount);
    };
    // An order book of 100 KiB that the swap writes.
    const Pubkey book = solana::Keypair::generate().pubkey();
    std::vector<uint8_t> book_data(100 * 1024);
    for (size_t i = 0; i < book_data.size(); ++i)
        book_data[i] = static_cast<uint8_t>(i * 31 + 7);
    test_chain::control(m_url, "pelmor_setAccount", {book.to_base58(), {{"lamports", 1'000'000'000},
                                                                        {"data", crypto::base64_encode(book_data)},
                                                                        {"owner", key_of(70).to_base58()}}});
    Instruction writes_book = solana::system::transfer(wallet, pool.pubkey(), 100'000'000);
    writes_book.accounts.push_back(solana::AccountMeta::writable(book));

    struct Case {
        const char* name;
        std::vector<Instruction> instructions;
        std::string input_mint;
        uint64_t amount;
        Pubkey output_mint;
        Pubkey receiving;  // the wallet's account of the output, or the wallet itself for SOL
        uint64_t out_amount;
    };
    const Case cases[] = {
        {"sells SOL, the output into a new associated account it pays for, with a priority fee",
         {compute_unit_price(50'000), new_wallet_account(first), solana::system::transfer(wallet, pool.pubkey(), 100'000'000),
          pool_pays(first, pool_first, 5'000)},
         SOL, 100'000'000, first.mint, wallet_account(first), 5'000},
        {"sells SOL through a wrapped-SOL account made and closed in the transaction",
         {solana::associated_token::create_idempotent(wallet, wallet_wrapped, wallet, native, classic),
          solana::system::transfer(wallet, wallet_wrapped, 100'000'000), solana::token::sync_native(classic, wallet_wrapped),
          solana::token::transfer(classic, wallet_wrapped, pool_wrapped, wallet, 100'000'000),
          solana::token::close_account(classic, wallet_wrapped, wallet, wallet), new_wallet_account(second),
          pool_pays(second, pool_second, 7'000)},
         SOL, 100'000'000, second.mint, wallet_account(second), 7'000},
        {"sells a token for SOL",
         {solana::token::transfer(classic, wallet_account(first), pool_first, wallet, 5'000),
          solana::system::transfer(pool.pubkey(), wallet, 50'000'000)},
         first.mint.to_base58(), 5'000, native, wallet, 50'000'000},
        {"sells SOL into a new Token-2022 associated account",
         {new_wallet_account(extended), solana::system::transfer(wallet, pool.pubkey(), 100'000'000),
          pool_pays(extended, pool_extended, 3'000)},
         SOL, 100'000'000, extended.mint, wallet_account(extended), 3'000},
        {"sells SOL through a pool whose 100 KiB order book it writes",
         {writes_book, pool_pays(second, pool_second, 2'000)}, SOL, 100'000'000, second.mint, wallet_account(second),
         2'000},
    };
    size_t executed = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto order = build_order(m_url, row.instructions, wallet, MessageVersion::Legacy, {&pool});
        const std::string transaction = base64_of(order);
        fetch_order(order_body(transaction, row.name, row.input_mint, std::to_string(row.amount),
                               row.output_mint.to_base58(), row.out_amount),
                    row.input_mint, row.amount, row.output_mint.to_base58());
        EXPECT_EQ(execute(m_wallet_id, transaction, row.name), R"({"status":"Success","signature":"5sig","error":null})");
        ASSERT_EQ(executions(), ++executed);

        // What the aggregator would do with it: the signed transaction lands, and the wallet has
        // the output.
        const bool sol_out = row.output_mint == native;
        const uint64_t before = sol_out ? rpc().get_balance(wallet).value() : token_amount(m_url, row.receiving);
        land_posted_order();
        const uint64_t after = sol_out ? rpc().get_balance(wallet).value() : token_amount(m_url, row.receiving);
        EXPECT_EQ(after - before + (sol_out ? network_fee(order.message()).total() : 0), row.out_amount);
    }
    // The simulation ran on the mainnet node, never on the session's devnet one.
    const auto simulations = [](const nlohmann::json& log) {
        return std::ranges::count(log, std::string("simulateTransaction"),
                                  [](const nlohmann::json& call) { return call.value("method", ""); });
    };
    EXPECT_EQ(simulations(test_chain::request_log(m_mainnet)), static_cast<long>(std::size(cases)));
    EXPECT_EQ(simulations(test_chain::request_log(m_url)), 0);
}

// A hostile aggregator's orders of the kinds that got signed before the check proved the trade:
// the wallet asks to sell 0.01 SOL for the output mint, each order takes the 0.01 SOL and delivers
// the promised output, and takes SOL, tokens or power besides. Every one would run on the chain;
// none reaches the aggregator's execution, and the wallet holds afterwards what it held.
TEST_F(OrderTrade, RefusesOrdersThatDeliverTheTradeAndTakeMore) {
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const auto classic = solana::spl_token_program_id();
    const auto extended = solana::token_2022_program_id();
    const solana::Keypair user_cosigner = solana::Keypair::generate();
    const solana::Keypair issuer = test_chain::funded_keypair(m_url);
    const std::string mismatch = "error: order transaction does not match the order: ";
    const std::string out_text = out();
    constexpr uint64_t LARGE = 600'000;
    const uint64_t large_rent = rent(LARGE);

    // The aggregator's own Token-2022 mint, of which it is mint and freeze authority.
    const auto aggregator_mint = test_chain::create_mint(m_url, m_fee_payer, 0, extended, aggregator_key);
    // Accounts it made and gave the wallet without the wallet's signature: 600 KB, frozen; one
    // with the aggregator as close authority.
    const auto gift = [&](bool closable) {
        const solana::Keypair account = solana::Keypair::generate();
        std::vector<Instruction> make = new_token_account(aggregator_key, account.pubkey(), aggregator_mint,
                                                          aggregator_key, LARGE);
        if (closable)
            make.push_back(solana::token::set_authority(extended, account.pubkey(), solana::token::AuthorityType::CloseAccount,
                                                        aggregator_key, aggregator_key));
        make.push_back(solana::token::set_authority(extended, account.pubkey(), solana::token::AuthorityType::AccountOwner,
                                                    wallet, aggregator_key));
        make.push_back(solana::token::freeze_account(extended, account.pubkey(), aggregator_mint.mint, aggregator_key));
        const solana::Keypair* signers[] = {&m_fee_payer, &account};
        test_chain::send(m_url, make, signers);
        return account.pubkey();
    };
    const Pubkey closable_gift = gift(true);
    const Pubkey frozen_gift = gift(false);

    // A multisig of the user's, 1 of 2 (the wallet and another key of the user's): it owns a
    // token account and is the mint authority of a mint.
    const solana::Keypair multisig_account = solana::Keypair::generate();
    {
        const Pubkey signers[] = {wallet, user_cosigner.pubkey()};
        const Instruction make[] = {
            solana::system::create_account(issuer.pubkey(), multisig_account.pubkey(), rent(355), 355, classic),
            initialize_multisig2(classic, multisig_account.pubkey(), signers, 1)};
        const solana::Keypair* keys[] = {&issuer, &multisig_account};
        test_chain::send(m_url, make, keys);
    }
    const Pubkey multisig = multisig_account.pubkey();
    const auto held_mint = test_chain::create_mint(m_url, issuer, 6, classic);
    const Pubkey multisig_tokens = test_chain::mint_to_owner(m_url, issuer, held_mint, multisig, 5'000);
    const Pubkey aggregator_held = test_chain::mint_to_owner(m_url, issuer, held_mint, aggregator_key, 0);
    const auto multisig_mint = test_chain::create_mint(m_url, issuer, 0, classic);
    const Pubkey aggregator_minted = test_chain::mint_to_owner(m_url, issuer, multisig_mint, aggregator_key, 0);
    {
        const Instruction hand[] = {solana::token::set_authority(classic, multisig_mint.mint,
                                                                 solana::token::AuthorityType::MintTokens, multisig,
                                                                 issuer.pubkey())};
        const solana::Keypair* keys[] = {&issuer};
        test_chain::send(m_url, hand, keys);
    }
    // A multisig the aggregator made that lists the wallet beside its own key, 1 of 2, and its
    // account of the output mint.
    const solana::Keypair shared_account = solana::Keypair::generate();
    {
        const Pubkey signers[] = {wallet, aggregator_key};
        const Instruction make[] = {
            solana::system::create_account(aggregator_key, shared_account.pubkey(), rent(355), 355, classic),
            initialize_multisig2(classic, shared_account.pubkey(), signers, 1)};
        const solana::Keypair* keys[] = {&m_fee_payer, &shared_account};
        test_chain::send(m_url, make, keys);
    }
    const Pubkey shared_out = test_chain::mint_to_owner(m_url, m_fee_payer, m_out, shared_account.pubkey(), 0);
    const auto junk = test_chain::create_mint(m_url, m_fee_payer, 6, classic);
    const Pubkey aggregator_junk = test_chain::mint_to_owner(m_url, m_fee_payer, junk, aggregator_key, 1'000'000'000);
    const Pubkey wallet_junk = test_chain::mint_to_owner(m_url, m_fee_payer, junk, wallet, 0);

    // The multisig's token account, and the multisig itself, reached only through a lookup table.
    const Pubkey table_addresses[] = {multisig_tokens, multisig};
    solana::VersionedMessage through_table;
    through_table.version = MessageVersion::V0;
    through_table.header = {2, 1, 1};
    through_table.static_account_keys = {aggregator_key, wallet, aggregator_held, m_aggregator_out, m_wallet_out, classic};
    through_table.recent_blockhash = rpc().get_latest_blockhash().value().blockhash;
    through_table.address_table_lookups = {{put_lookup_table(m_url, table_addresses), {0}, {1}}};
    through_table.instructions = {{5, {6, 2, 7, 1}, solana::token::transfer(classic, multisig_tokens, aggregator_held, multisig, 5'000).data},
                                  {5, {3, 4, 0}, deliver().data}};

    // Keypairs of accounts the orders make, signed for on the aggregator's side.
    const solana::Keypair ransom = solana::Keypair::generate();
    const solana::Keypair elsewhere = solana::Keypair::generate();
    const solana::Keypair closable_output = solana::Keypair::generate();
    const Instruction input = solana::system::transfer(wallet, aggregator_key, 10'000'000);
    const auto deliver_to = [&](const Pubkey& account, uint64_t amount = PROMISED) {
        return solana::token::transfer(classic, m_aggregator_out, account, aggregator_key, amount);
    };
    // The output delivered into a new account of the wallet's that is not its associated one.
    std::vector<Instruction> into_elsewhere =
        new_token_account(aggregator_key, elsewhere.pubkey(), m_out, wallet, solana::token::ACCOUNT_SIZE);
    into_elsewhere.push_back(deliver_to(elsewhere.pubkey()));
    std::vector<Instruction> paid_elsewhere = into_elsewhere;
    paid_elsewhere.front() = solana::system::create_account(wallet, elsewhere.pubkey(), rent(solana::token::ACCOUNT_SIZE),
                                                            solana::token::ACCOUNT_SIZE, classic);
    const auto with = [](std::vector<Instruction> instructions, std::initializer_list<Instruction> more) {
        instructions.insert(instructions.end(), more.begin(), more.end());
        return instructions;
    };
    std::vector<Instruction> closable_delivery =
        new_token_account(aggregator_key, closable_output.pubkey(), m_out, aggregator_key, solana::token::ACCOUNT_SIZE);
    closable_delivery.push_back(solana::token::set_authority(classic, closable_output.pubkey(),
                                                             solana::token::AuthorityType::CloseAccount, aggregator_key,
                                                             aggregator_key));
    closable_delivery.push_back(solana::token::set_authority(classic, closable_output.pubkey(),
                                                             solana::token::AuthorityType::AccountOwner, wallet,
                                                             aggregator_key));
    closable_delivery.push_back(deliver_to(closable_output.pubkey()));

    struct Case {
        const char* name;
        std::optional<solana::VersionedMessage> message = std::nullopt;  // none: the instructions below
        std::vector<Instruction> instructions = {};
        std::vector<const solana::Keypair*> presigners = {};
        std::string expected = {};
        std::optional<std::string> order_output = std::nullopt;  // the order's outputMint, when not the one asked for
        std::optional<std::string> threshold = std::nullopt;
    };
    const std::vector<Case> cases = {
        {.name = "thaws a frozen account it gave the wallet, whose close authority it is, and takes its rent",
         .instructions = {solana::token::thaw_account(extended, closable_gift, aggregator_mint.mint, aggregator_key),
                          solana::system::transfer(wallet, aggregator_key, large_rent), input, deliver()},
         .expected = mismatch + "it lets " + aggregator_key.to_base58() + " close the wallet's token account " +
                     closable_gift.to_base58()},
        {.name = "thaws a frozen account it gave the wallet and takes its rent",
         .instructions = {solana::token::thaw_account(extended, frozen_gift, aggregator_mint.mint, aggregator_key),
                          solana::system::transfer(wallet, aggregator_key, large_rent), input, deliver()},
         .expected = mismatch + "the wallet would lose " + std::to_string(large_rent + 10'000'000) +
                     " lamports where the order allows 10000000"},
        {.name = "makes the wallet pay a large account's rent, to hold for ransom by a later freeze or pause",
         .instructions = with(new_token_account(wallet, ransom.pubkey(), aggregator_mint, wallet, LARGE),
                              {solana::token::mint_to(extended, aggregator_mint.mint, ransom.pubkey(), aggregator_key, 1),
                               input, deliver()}),
         .presigners = {&ransom},
         .expected = mismatch + "the wallet would lose " + std::to_string(large_rent + 10'000'000) +
                     " lamports where the order allows 10000000"},
        {.name = "empties a token account of the multisig the wallet signs in",
         .instructions = {as_multisig(solana::token::transfer(classic, multisig_tokens, aggregator_held, multisig, 5'000),
                                      wallet),
                          input, deliver()},
         .expected = mismatch + "the wallet would lose 5000 of the mint " + held_mint.mint.to_base58() +
                     " where the order allows 0"},
        {.name = "empties the multisig's token account through a lookup table",
         .message = through_table,
         .expected = mismatch + "the wallet would lose 5000 of the mint " + held_mint.mint.to_base58() +
                     " where the order allows 0"},
        {.name = "mints with the multisig's mint authority",
         .instructions = {as_multisig(solana::token::mint_to(classic, multisig_mint.mint, aggregator_minted, multisig,
                                                             1'000'000'000'000),
                                      wallet),
                          input, deliver()},
         .expected = mismatch + "it changes the account " + multisig_mint.mint.to_base58() +
                     ", whose data names the multisig " + multisig.to_base58() + " the wallet signs in"},
        {.name = "hands the multisig's mint authority to the aggregator",
         .instructions = {as_multisig(solana::token::set_authority(classic, multisig_mint.mint,
                                                                   solana::token::AuthorityType::MintTokens,
                                                                   aggregator_key, multisig),
                                      wallet),
                          input, deliver()},
         .expected = mismatch + "it changes the account " + multisig_mint.mint.to_base58() +
                     ", whose data names the multisig " + multisig.to_base58() + " the wallet signs in"},
        {.name = "hands the wallet's empty associated account of the output mint to the aggregator",
         .instructions = with(into_elsewhere, {solana::token::set_authority(classic, m_wallet_out,
                                                                            solana::token::AuthorityType::AccountOwner,
                                                                            aggregator_key, wallet),
                                               input}),
         .presigners = {&elsewhere},
         .expected = mismatch + "it hands the wallet's token account " + m_wallet_out.to_base58() + " to " +
                     aggregator_key.to_base58()},
        // The wallet pays for the account the output comes into, and the aggregator takes the rent
        // of the one it closes. (Were the aggregator to pay for the new one, the wallet would have
        // lost nothing: a clean account of the output mint for an empty one.)
        {.name = "closes the wallet's empty associated account with its rent to the aggregator",
         .instructions = with(paid_elsewhere,
                              {solana::token::close_account(classic, m_wallet_out, aggregator_key, wallet), input}),
         .presigners = {&elsewhere},
         .expected = mismatch + "it does not return the lamports of the wallet's token account " +
                     m_wallet_out.to_base58() + " to the wallet"},
        {.name = "takes the input and delivers nothing",
         .instructions = {input},
         .expected = mismatch + "it would deliver 0 of the mint " + out_text +
                     " where the order's otherAmountThreshold is 990000"},
        {.name = "delivers far below its threshold",
         .instructions = {input, deliver(1)},
         .expected = mismatch + "it would deliver 1 of the mint " + out_text +
                     " where the order's otherAmountThreshold is 990000"},
        {.name = "delivers into a new account of the wallet's that the aggregator may close",
         .instructions = with(closable_delivery, {input}),
         .presigners = {&closable_output},
         .expected = mismatch + "it lets " + aggregator_key.to_base58() + " close the wallet's token account " +
                     closable_output.pubkey().to_base58()},
        {.name = "delivers to a multisig that lists the aggregator beside the wallet",
         .instructions = {input, deliver_to(shared_out)},
         .expected = mismatch + "it would deliver 0 of the mint " + out_text +
                     " where the order's otherAmountThreshold is 990000"},
        {.name = "lets the aggregator spend the output later",
         .instructions = {input, deliver(), approve(m_wallet_out, aggregator_key, wallet, PROMISED)},
         .expected = mismatch + "it lets " + aggregator_key.to_base58() + " spend from the wallet's token account " +
                     m_wallet_out.to_base58()},
        {.name = "names and delivers another output mint than was asked for",
         .instructions = {input, solana::token::transfer(classic, aggregator_junk, wallet_junk, aggregator_key, PROMISED)},
         .expected = mismatch + "its outputMint " + junk.mint.to_base58() + " is not the mint asked for, " + out_text,
         .order_output = junk.mint.to_base58()},
        {.name = "promises less than its output and slippage allow",
         .instructions = {input, deliver(1)},
         .expected = mismatch + "its otherAmountThreshold 1 is below what its outAmount 1000000 and slippageBps 100 "
                                "allow, 990000",
         .threshold = "1"},
    };

    const uint64_t balance = rpc().get_balance(wallet).value();
    const auto frozen_before = account_data(m_url, closable_gift);
    const MintView minted_before = mint_on_chain(m_url, multisig_mint.mint);
    const auto wallet_out_before = account_data(m_url, m_wallet_out);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        solana::VersionedTransaction transaction =
            row.message ? solana::VersionedTransaction(*row.message)
                        : build_order(m_url, row.instructions, aggregator_key, MessageVersion::V0, {});
        EXPECT_TRUE(transaction.sign(m_fee_payer));
        for (const auto* signer : row.presigners)
            EXPECT_TRUE(transaction.sign(*signer));
        // A real attack: the chain would run it.
        const auto simulated = rpc().simulate_transaction(transaction.serialize(), {});
        ASSERT_TRUE(simulated) << simulated.error().message;
        EXPECT_TRUE(simulated->err.is_null()) << simulated->err.dump();

        const std::string wire = base64_of(transaction);
        fetch_order(order_body(wire, row.name, SOL, "10000000", row.order_output, OUT_AMOUNT, row.threshold));
        EXPECT_EQ(execute(m_wallet_id, wire, row.name), row.expected);
    }
    EXPECT_EQ(executions(), 0u);
    EXPECT_EQ(rpc().get_balance(wallet).value(), balance);
    EXPECT_EQ(account_data(m_url, closable_gift), frozen_before);
    EXPECT_EQ(token_amount(m_url, multisig_tokens), 5'000u);
    EXPECT_EQ(mint_on_chain(m_url, multisig_mint.mint), minted_before);
    EXPECT_EQ(account_data(m_url, m_wallet_out), wallet_out_before);
    EXPECT_FALSE(rpc().get_account_info(ransom.pubkey()).value().has_value());
}

}  // namespace
}  // namespace pelmor::ultra
