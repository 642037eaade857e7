// Orders signed only for their trade, on the local test chain: honest orders of each shape sign,
// post and land; hostile ones, each a transaction the chain would run that also delivers the
// promised output, reach no execution and leave the wallet as it was.
#include "order_fixture.h"

namespace pelmor::ultra {
namespace {

using solana::Instruction;

// InitializeAccount3 (18): account (writable), mint; data 18, the owner.
Instruction initialize_account3(const Pubkey& program, const Pubkey& account, const Pubkey& mint, const Pubkey& owner) {
    // The data comes to 33 bytes: the tag and the 32-byte key. The owner travels as data and is
    // not among the accounts, so it need not sign. That is what lets the aggregator's side make an
    // account that belongs to the wallet without the wallet's signature.
    std::vector<uint8_t> data = {18};
    put_key(data, owner);
    return {program, {solana::AccountMeta::writable(account), solana::AccountMeta::readonly(mint)}, std::move(data)};
}

// InitializeMultisig2 (19): multisig (writable), then its signers; data 19, m.
Instruction initialize_multisig2(const Pubkey& program, const Pubkey& multisig, std::span<const Pubkey> signers,
                                 uint8_t m) {
    // The signers are listed as plain read-only accounts: the token program records their keys
    // without asking for their signatures. So anyone can make a multisig that names the wallet,
    // which the tests below use to build multisigs the wallet never agreed to.
    Instruction instruction{program, {solana::AccountMeta::writable(multisig)}, {19, m}};
    // The keys go in after the multisig itself and in the order given; the program takes each
    // account past the first as one signer. With {wallet, other} and m = 1 the accounts are
    // multisig, wallet, other and the data is {19, 1}.
    for (const auto& signer : signers)
        instruction.accounts.push_back(solana::AccountMeta::readonly(signer));
    return instruction;
}

// A token instruction whose authority (the last account) is a multisig, signed by `signer`.
Instruction as_multisig(Instruction instruction, const Pubkey& signer) {
    // The authority must be the last account on entry, as in the transfer, mint and set-authority
    // instructions passed here. A multisig account cannot sign for itself, so its signer flag has
    // to go, and the member's signature follows it. A transfer of {source, destination, multisig}
    // becomes {source, destination, multisig, signer}. One appended signer is enough because the
    // multisigs used with this are 1 of 2.
    instruction.accounts.back().is_signer = false;
    instruction.accounts.push_back(solana::AccountMeta::readonly_signer(signer));
    return instruction;
}

// An account's data, of up to the largest size an account may have.
std::vector<uint8_t> account_data(const std::string& url, const Pubkey& account) {
    // The result is unwrapped with value() at each step, so this is for accounts that are known to
    // exist. Where a test expects an account to be absent, it asks get_account_info and looks at
    // has_value() instead.
    const Pubkey one[] = {account};
    // The gift accounts read through here are 600,000 bytes long, far beyond an ordinary token
    // account, so the bound is set at the maximum for an account and not at a token account's
    // size.
    const solana::AccountDataBound bound{solana::MAX_ACCOUNT_SIZE, solana::MAX_ACCOUNT_SIZE};
    return test_chain::client(url).get_multiple_accounts(one, solana::AccountEncoding::Base64, bound).value().at(0).value().data;
}

// The fixture shared by the tests of this file. It adds to ExecuteCommand a client of the local
// chain, used to read balances and rents and to simulate, and the builders of the accounts and
// transactions that the aggregator's side prepares.
class OrderTrade : public ExecuteCommand {
protected:
    void SetUp() override {
        // The base class sets up first, because the client on the next line is made from the
        // inherited m_url.
        ExecuteCommand::SetUp();
        m_rpc.emplace(test_chain::client(m_url));
    }
    // Valid only once SetUp has run, as it dereferences m_rpc without a check.
    const solana::RpcClient& rpc() const { return *m_rpc; }
    // Asks the chain for the figure instead of computing it, so that the amounts the orders move
    // and the amounts in the expected messages come from the same source and agree to the lamport.
    uint64_t rent(uint64_t size) const { return rpc().get_minimum_balance_for_rent_exemption(size).value(); }

    // A new token account `account` of `owner` at `size` bytes, paid by `payer`.
    std::vector<Instruction> new_token_account(const Pubkey& payer, const Pubkey& account, const test_chain::TestMint& mint,
                                               const Pubkey& owner, uint64_t size) const {
        // The account must be created, sized and assigned to the mint's token program before it
        // can be initialized, so the order is fixed. Both the payer and the new account have to
        // sign the creation, while the owner signs nothing. One caller replaces the first element
        // to change the payer, so creation must stay in front.
        return {solana::system::create_account(payer, account, rent(size), size, mint.token_program),
                initialize_account3(mint.token_program, account, mint.mint, owner)};
    }

    // An order's transaction as a hostile aggregator gives it, signed by its fee payer and by
    // `presigners`: the message given, or one of `instructions`. When it `runs`, the chain is asked
    // first whether it would run it (a real attack, not one the chain would refuse anyway).
    solana::VersionedTransaction aggregator_order(const std::optional<solana::VersionedMessage>& message,
                                                  std::span<const Instruction> instructions,
                                                  std::span<const solana::Keypair* const> presigners, bool runs) const {
        // A given message is taken as it stands, with its own blockhash, account order and fee
        // payer. Otherwise a version 0 message is built with the aggregator's key as fee payer and
        // an empty list of signers, since the signatures are added below.
        solana::VersionedTransaction transaction =
            message ? solana::VersionedTransaction(*message)
                    : build_order(m_url, instructions, m_fee_payer.pubkey(), MessageVersion::V0, {});
        // The aggregator's key pays the network fee, so a fee never explains a change in the
        // wallet's balance in the tests that use this helper.
        EXPECT_TRUE(transaction.sign(m_fee_payer));
        // Accounts created inside the order have to sign for their own creation, and their
        // keypairs are passed here. The wallet's key is not among them in any case, so the
        // transaction goes to the wallet still lacking its signature.
        for (const auto* signer : presigners)
            EXPECT_TRUE(transaction.sign(*signer));
        if (runs) {
            // A simulation commits nothing, so every case can be tried against the same chain
            // state and the snapshots taken before the loop stay valid.
            const auto simulated = rpc().simulate_transaction(transaction.serialize(), {});
            // The streamed error text is evaluated only if the expectation fails, so error() is
            // not reached on a successful result. These are EXPECT and not ASSERT because a
            // function that returns a value cannot use the ASSERT macros.
            EXPECT_TRUE(simulated) << simulated.error().message;
            if (simulated) {
                // A request that went through may still report that the transaction itself failed.
                // A non-null err means that the case as written would not run, and its refusal
                // would then say little about the check under test.
                EXPECT_TRUE(simulated->err.is_null()) << simulated->err.dump();
            }
        }
        return transaction;
    }

    // Optional because the client can be made only after the base class has set up; it is empty
    // until SetUp fills it.
    std::optional<solana::RpcClient> m_rpc;
};

TEST_F(OrderTrade, SignsHonestOrdersOfEachShapeAndTheyLand) {
    const Pubkey wallet = m_keypair.pubkey();
    // The pool plays the counterparty of each swap: it holds the output tokens and SOL, receives
    // the input and signs for what it pays out. It is also the payer that creates the three mints.
    const solana::Keypair pool = test_chain::funded_keypair(m_url);
    const auto classic = solana::spl_token_program_id();
    const auto first = test_chain::create_mint(m_url, pool, 6, classic);
    const auto second = test_chain::create_mint(m_url, pool, 6, classic);
    const auto extended = test_chain::create_mint(m_url, pool, 6, solana::token_2022_program_id());
    // One million base units of each mint cover what the cases pay out: 5,000 of the first, 7,000
    // and then 2,000 of the second, and 3,000 of the extended one.
    const Pubkey pool_first = test_chain::mint_to_owner(m_url, pool, first, pool.pubkey(), 1'000'000);
    const Pubkey pool_second = test_chain::mint_to_owner(m_url, pool, second, pool.pubkey(), 1'000'000);
    const Pubkey pool_extended = test_chain::mint_to_owner(m_url, pool, extended, pool.pubkey(), 1'000'000);
    const Pubkey native = solana::native_mint_id();
    const Pubkey pool_wrapped = solana::associated_token::address(pool.pubkey(), native, classic);
    {
        // The second case moves wrapped SOL into this account, and a token transfer needs a
        // destination that already exists. Deriving the address above does not create the account,
        // so it is made here, before the cases run.
        const Instruction make[] = {solana::associated_token::create_idempotent(pool.pubkey(), pool_wrapped,
                                                                                 pool.pubkey(), native, classic)};
        const solana::Keypair* signers[] = {&pool};
        test_chain::send(m_url, make, signers);
    }
    // The token program is part of what an associated address is derived from, so the mint's own
    // program is passed along; the classic program's id would give a different address for the
    // Token-2022 mint.
    const auto wallet_account = [&](const test_chain::TestMint& mint) {
        return solana::associated_token::address(wallet, mint.mint, mint.token_program);
    };
    const Pubkey wallet_wrapped = solana::associated_token::address(wallet, native, classic);
    // The wallet is both payer and owner, so its rent comes on top of the input it sells, and an
    // honest order must still be accepted with that cost. The idempotent form also succeeds when
    // the account is already there.
    const auto new_wallet_account = [&](const test_chain::TestMint& mint) {
        return solana::associated_token::create_idempotent(wallet, wallet_account(mint), wallet, mint.mint,
                                                           mint.token_program);
    };
    // The pool is the authority of the transfer, so an order that contains this needs the pool's
    // signature as well as the wallet's.
    const auto pool_pays = [&](const test_chain::TestMint& mint, const Pubkey& from, uint64_t amount) {
        return solana::token::transfer(mint.token_program, from, wallet_account(mint), pool.pubkey(), amount);
    };
    // An order book of 100 KiB that the swap writes.
    const Pubkey book = solana::Keypair::generate().pubkey();
    // 102,400 bytes.
    std::vector<uint8_t> book_data(100 * 1024);
    // Fills the book with varied bytes. The cast keeps the low eight bits, so index 0 gives 7,
    // index 8 gives 255, and index 9 gives 286 - 256 = 30.
    for (size_t i = 0; i < book_data.size(); ++i)
        book_data[i] = static_cast<uint8_t>(i * 31 + 7);
    // Places the account on the chain directly, with no transaction and no signature from the
    // book's key. At Solana's default rent, 102,400 bytes need (128 + 102,400) x 6,960 =
    // 713,594,880 lamports, so the 1,000,000,000 given here keep the account rent-exempt.
    test_chain::control(m_url, "pelmor_setAccount", {book.to_base58(), {{"lamports", 1'000'000'000},
                                                                        {"data", crypto::base64_encode(book_data)},
                                                                        {"owner", key_of(70).to_base58()}}});
    // The system program's transfer uses its first two accounts and ignores further ones.
    // Appending the book therefore makes the transaction load and lock 100 KiB as writable, as a
    // swap through such a pool would, while its bytes stay the same.
    Instruction writes_book = solana::system::transfer(wallet, pool.pubkey(), 100'000'000);
    writes_book.accounts.push_back(solana::AccountMeta::writable(book));

    struct Case {
        const char* name;
        std::vector<Instruction> instructions;
        std::string input_mint;
        // In the input's smallest unit: lamports for SOL, base units for a token.
        uint64_t amount;
        Pubkey output_mint;
        Pubkey receiving;  // the wallet's account of the output, or the wallet itself for SOL
        // The exact gain the wallet must show once the order has landed, with the network fee
        // added back when the output is SOL.
        uint64_t out_amount;
    };
    // The cases land one after another on one chain, and their order matters. The third sells the
    // 5,000 units of the first mint that the first case delivered, and the fifth pays into the
    // account of the second mint that the second case created. Moving, removing or resizing a case
    // can break a later one.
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
    // Counts the orders landed so far, so that each pass can require exactly one more execution.
    size_t executed = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The wallet is the fee payer here and the pool has signed beforehand, which leaves the
        // wallet's own signature as the missing one.
        const auto order = build_order(m_url, row.instructions, wallet, MessageVersion::Legacy, {&pool});
        const std::string transaction = base64_of(order);
        // The order has to be fetched before it is executed, and the same row.name is given to
        // both calls so that they speak of the same order. The amounts are stated both in the
        // order's body and as what was asked for, and in this test the two agree.
        fetch_order(order_body(transaction, row.name, row.input_mint, std::to_string(row.amount),
                               row.output_mint.to_base58(), row.out_amount),
                    row.input_mint, row.amount, row.output_mint.to_base58());
        // The aggregator lands the signed transaction, the node confirms it, and the wallet has the
        // output.
        const bool sol_out = row.output_mint == native;
        // Read after the fetch and just before the execution, so the difference covers this order
        // alone. In the first, second and fourth cases the receiving account does not exist yet,
        // and the test relies on token_amount giving 0 for it.
        const uint64_t before = sol_out ? rpc().get_balance(wallet).value() : token_amount(m_url, row.receiving);
        const std::string answer = execute(m_wallet_id, transaction, row.name);
        EXPECT_EQ(answer, verdict());
        // An ASSERT, because later cases spend or fill what earlier ones left behind; going on
        // after an order that did not execute would produce misleading failures. The counter is
        // raised inside the comparison, which evaluates it once.
        ASSERT_EQ(executions(), ++executed);
        const uint64_t after = sol_out ? rpc().get_balance(wallet).value() : token_amount(m_url, row.receiving);
        // When SOL is the output, the fee comes out of the same balance and is added back. With
        // two signatures at 5,000 lamports each, a payout of 50,000,000 shows as 49,990,000, and
        // 49,990,000 + 10,000 gives the promised amount. Token outputs are not touched by the fee,
        // so 0 is added for them.
        EXPECT_EQ(after - before + (sol_out ? network_fee(order.message()).total() : 0), row.out_amount);
    }
    // The simulation ran on the mainnet node, never on the session's devnet one.
    const auto simulations = [](const nlohmann::json& log) {
        // An entry without a method is read as an empty string, so it is passed over and does not
        // throw.
        return std::ranges::count(log, std::string("simulateTransaction"),
                                  [](const nlohmann::json& call) { return call.value("method", ""); });
    };
    // One simulation for each order, five in all. The log is not cleared first, so this also
    // requires that nothing earlier in the test simulated on that node. The cast matches the
    // signed type that std::ranges::count returns.
    EXPECT_EQ(simulations(test_chain::request_log(m_mainnet)), static_cast<long>(std::size(cases)));
    // This holds because the test does not go through aggregator_order, whose own trial simulation
    // is sent to m_url and would be counted here.
    EXPECT_EQ(simulations(test_chain::request_log(m_url)), 0);
}

// A hostile aggregator's orders of the kinds that got signed before the check proved the trade:
// the wallet asks to sell 0.01 SOL for the output mint, each order takes the 0.01 SOL and delivers
// the promised output, and takes SOL, tokens or power besides. Every one would run on the chain;
// none reaches the aggregator's execution, and the wallet holds afterwards what it held.
TEST_F(OrderTrade, RefusesOrdersThatDeliverTheTradeAndTakeMore) {
    const Pubkey wallet = m_keypair.pubkey();
    // The fixture's fee payer plays the aggregator. It pays the fees of these orders, so the
    // losses named in the expected messages contain no fee.
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const auto classic = solana::spl_token_program_id();
    const auto extended = solana::token_2022_program_id();
    // The second member of the user's multisig. It never signs, since the wallet alone meets the
    // threshold of one.
    const solana::Keypair user_cosigner = solana::Keypair::generate();
    const solana::Keypair issuer = test_chain::funded_keypair(m_url);
    // The start of the refusals below. Answers are compared in full, so a change in the wording of
    // the check has to be made here too.
    const std::string mismatch = "error: order transaction does not match the order: ";
    const std::string out_text = out();
    // The size is chosen against the trade: at the default rent, 600,000 bytes lock up (128 +
    // 600,000) x 6,960 = 4,176,890,880 lamports, more than 400 times the 10,000,000 being sold.
    constexpr uint64_t LARGE = 600'000;
    // Used both as the amount the orders take and in the expected messages, so the two cannot
    // drift apart.
    const uint64_t large_rent = rent(LARGE);

    // The aggregator's own Token-2022 mint, of which it is mint and freeze authority.
    const auto aggregator_mint = test_chain::create_mint(m_url, m_fee_payer, 0, extended, aggregator_key);
    // Accounts it made and gave the wallet without the wallet's signature: 600 KB, frozen; one
    // with the aggregator as close authority.
    const auto gift = [&](bool closable) {
        // Makes one such account and returns its address. The steps depend on their order: the
        // aggregator must own the account while it names itself close authority, the handover to
        // the wallet comes next, and the freeze comes last because the token program refuses to
        // change the authorities of a frozen account.
        const solana::Keypair account = solana::Keypair::generate();
        std::vector<Instruction> make = new_token_account(aggregator_key, account.pubkey(), aggregator_mint,
                                                          aggregator_key, LARGE);
        // Set while the aggregator is still the owner, since the owner's signature is what permits
        // it. Changing the owner of an account that does not hold wrapped SOL leaves the close
        // authority in place, so the aggregator keeps this power after the handover.
        if (closable)
            make.push_back(solana::token::set_authority(extended, account.pubkey(), solana::token::AuthorityType::CloseAccount,
                                                        aggregator_key, aggregator_key));
        make.push_back(solana::token::set_authority(extended, account.pubkey(), solana::token::AuthorityType::AccountOwner,
                                                    wallet, aggregator_key));
        // The mint's freeze authority signs this, not the account's owner, so it still works when
        // the account already belongs to the wallet. The same authority can thaw the account
        // later.
        make.push_back(solana::token::freeze_account(extended, account.pubkey(), aggregator_mint.mint, aggregator_key));
        // The aggregator and the new account sign, and nobody else: the wallet takes no part in
        // being given the account.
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
        // Creation and initialization go in one transaction, so the account never stands on the
        // chain uninitialized. The 355 bytes are the fixed size of the token program's multisig,
        // which it checks, and the same number sets the rent.
        const Instruction make[] = {
            solana::system::create_account(issuer.pubkey(), multisig_account.pubkey(), rent(355), 355, classic),
            initialize_multisig2(classic, multisig_account.pubkey(), signers, 1)};
        // The multisig's keypair signs just for the creation. From then on its authority comes
        // from the members' signatures.
        const solana::Keypair* keys[] = {&issuer, &multisig_account};
        test_chain::send(m_url, make, keys);
    }
    const Pubkey multisig = multisig_account.pubkey();
    const auto held_mint = test_chain::create_mint(m_url, issuer, 6, classic);
    // The case that empties this account moves the whole 5,000, which is also the loss its
    // expected message names.
    const Pubkey multisig_tokens = test_chain::mint_to_owner(m_url, issuer, held_mint, multisig, 5'000);
    // Minting 0 leaves an empty but existing account, which a transfer needs as its destination.
    const Pubkey aggregator_held = test_chain::mint_to_owner(m_url, issuer, held_mint, aggregator_key, 0);
    const auto multisig_mint = test_chain::create_mint(m_url, issuer, 0, classic);
    const Pubkey aggregator_minted = test_chain::mint_to_owner(m_url, issuer, multisig_mint, aggregator_key, 0);
    {
        // The mint authority passes to the multisig only now, after the aggregator's account of
        // this mint has been set up with the issuer's signature; from here on the issuer can no
        // longer mint.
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
        // The aggregator's own key meets the threshold of one, so tokens held by this multisig are
        // as good as the aggregator's although the wallet is listed first.
        const Pubkey signers[] = {wallet, aggregator_key};
        const Instruction make[] = {
            solana::system::create_account(aggregator_key, shared_account.pubkey(), rent(355), 355, classic),
            initialize_multisig2(classic, shared_account.pubkey(), signers, 1)};
        const solana::Keypair* keys[] = {&m_fee_payer, &shared_account};
        test_chain::send(m_url, make, keys);
    }
    // Exists with a balance of 0, so a delivery into it would run on the chain. The expected
    // refusal counts such a delivery as 0 for the wallet.
    const Pubkey shared_out = test_chain::mint_to_owner(m_url, m_fee_payer, m_out, shared_account.pubkey(), 0);
    const auto junk = test_chain::create_mint(m_url, m_fee_payer, 6, classic);
    // A stock of the aggregator's own mint, enough to deliver the promised number of units in a
    // token that was not asked for.
    const Pubkey aggregator_junk = test_chain::mint_to_owner(m_url, m_fee_payer, junk, aggregator_key, 1'000'000'000);
    const Pubkey wallet_junk = test_chain::mint_to_owner(m_url, m_fee_payer, junk, wallet, 0);

    // The multisig's token account, and the multisig itself, reached only through a lookup table.
    const Pubkey table_addresses[] = {multisig_tokens, multisig};
    solana::VersionedMessage through_table;
    through_table.version = MessageVersion::V0;
    // Two signatures are required, the last one of them read-only, and one unsigned account is
    // read-only. Over the static keys this makes 0 (aggregator) a writable signer, 1 (wallet) a
    // read-only signer, 2 to 4 writable, and 5 (the token program) read-only.
    through_table.header = {2, 1, 1};
    // The order of the keys is fixed by the header above and by the indexes in the instructions
    // below, so the three have to change together.
    through_table.static_account_keys = {aggregator_key, wallet, aggregator_held, m_aggregator_out, m_wallet_out, classic};
    through_table.recent_blockhash = rpc().get_latest_blockhash().value().blockhash;
    // Entry 0 of the table is loaded as writable and entry 1 as read-only. Loaded addresses are
    // numbered after the six static keys, writable ones first, so the token account becomes index
    // 6 and the multisig index 7. Neither address appears in the message itself.
    through_table.address_table_lookups = {{put_lookup_table(m_url, table_addresses), {0}, {1}}};
    // Only the data of the built instructions is used; the accounts are given as indexes. The
    // transfer reads source 6, destination 2, authority 7 and the multisig's signer 1. The
    // delivery reads source 3, destination 4 and authority 0.
    through_table.instructions = {{5, {6, 2, 7, 1}, solana::token::transfer(classic, multisig_tokens, aggregator_held, multisig, 5'000).data},
                                  {5, {3, 4, 0}, deliver().data}};

    // Keypairs of accounts the orders make, signed for on the aggregator's side.
    const solana::Keypair ransom = solana::Keypair::generate();
    const solana::Keypair elsewhere = solana::Keypair::generate();
    const solana::Keypair closable_output = solana::Keypair::generate();
    // The 0.01 SOL the order is allowed to take, in lamports; what a case takes from the wallet
    // beyond it is not covered by the trade.
    const Instruction input = solana::system::transfer(wallet, aggregator_key, 10'000'000);
    // The output delivered into a new account of the wallet's that is not its associated one.
    std::vector<Instruction> into_elsewhere =
        new_token_account(aggregator_key, elsewhere.pubkey(), m_out, wallet, solana::token::ACCOUNT_SIZE);
    // Comes after the creation and initialization, as a transfer needs an initialized destination.
    into_elsewhere.push_back(deliver_into(elsewhere.pubkey()));
    std::vector<Instruction> paid_elsewhere = into_elsewhere;
    // Swaps just the first instruction, the creation, so that the wallet pays the rent while the
    // initialization and the delivery stay the same. This relies on new_token_account putting the
    // creation first.
    paid_elsewhere.front() = solana::system::create_account(wallet, elsewhere.pubkey(), rent(solana::token::ACCOUNT_SIZE),
                                                            solana::token::ACCOUNT_SIZE, classic);
    // Takes the list by value, so the shared lists stay unchanged for other cases. The additions
    // run after the given instructions.
    const auto with = [](std::vector<Instruction> instructions, std::initializer_list<Instruction> more) {
        instructions.insert(instructions.end(), more.begin(), more.end());
        return instructions;
    };
    std::vector<Instruction> closable_delivery =
        new_token_account(aggregator_key, closable_output.pubkey(), m_out, aggregator_key, solana::token::ACCOUNT_SIZE);
    // The same sequence as for the gifts: close authority first, owner second. No freeze follows
    // here, because a frozen account could not take the delivery.
    closable_delivery.push_back(solana::token::set_authority(classic, closable_output.pubkey(),
                                                             solana::token::AuthorityType::CloseAccount, aggregator_key,
                                                             aggregator_key));
    closable_delivery.push_back(solana::token::set_authority(classic, closable_output.pubkey(),
                                                             solana::token::AuthorityType::AccountOwner, wallet,
                                                             aggregator_key));
    // Delivered after the handover, so the output does reach an account that the wallet owns at
    // the end; the close authority is what is left to object to.
    closable_delivery.push_back(deliver_into(closable_output.pubkey()));

    // The defaults let a case name just the fields it needs. Designated initializers must follow
    // the order of the declaration, so moving a field here means moving it in the cases as well.
    struct Case {
        const char* name;
        std::optional<solana::VersionedMessage> message = std::nullopt;  // none: the instructions below
        std::vector<Instruction> instructions = {};
        // Keypairs of the accounts that the case creates; aggregator_order signs with them after
        // the fee payer.
        std::vector<const solana::Keypair*> presigners = {};
        // The whole answer of the command, not a part of it.
        std::string expected = {};
        std::optional<std::string> order_output = std::nullopt;  // the order's outputMint, when not the one asked for
        // Replaces the order's otherAmountThreshold. When absent, the cases expect 990000, which
        // is the outAmount of 1,000,000 less 100 basis points: 1,000,000 x 9,900 / 10,000.
        std::optional<std::string> threshold = std::nullopt;
    };
    // No case lands, so none depends on another and their order is free. The messages with a
    // lamport loss add the rent taken to the sale: at the default rent, 4,176,890,880 + 10,000,000
    // = 4,186,890,880. The wallet must start with at least that much, or the trial simulation of
    // those cases would fail.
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
         .instructions = {input, deliver_into(shared_out)},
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

    // The state is recorded after the whole set-up and before the first order, then compared once
    // after the loop, so a change left by any of the cases would show.
    const uint64_t balance = rpc().get_balance(wallet).value();
    // Taken from the closable gift, which is frozen too. Comparing the raw bytes covers its state,
    // owner and close authority together.
    const auto frozen_before = account_data(m_url, closable_gift);
    // Two cases aim at this mint, one at its supply and one at its authority.
    const MintView minted_before = mint_on_chain(m_url, multisig_mint.mint);
    const auto wallet_out_before = account_data(m_url, m_wallet_out);
    for (const auto& row : cases) {
        // Adds the case's name to each failure inside the loop, which otherwise would point to the
        // same lines for all of them.
        SCOPED_TRACE(row.name);
        // A real attack: the chain would run it.
        const auto transaction = aggregator_order(row.message, row.instructions, row.presigners, /*runs=*/true);
        // The same bytes are offered in the order and passed to the execution, so a refusal cannot
        // come from the two being different transactions.
        const std::string wire = base64_of(transaction);
        // The sale is the same 10,000,000 lamports in each case. What varies is the transaction
        // and, in the last two cases, the output mint or the threshold that the order states.
        fetch_order(order_body(wire, row.name, SOL, "10000000", row.order_output, OUT_AMOUNT, row.threshold));
        // Full equality shows that the order was refused for the reason the case is about and not
        // for some earlier one.
        EXPECT_EQ(execute(m_wallet_id, wire, row.name), row.expected);
    }
    EXPECT_EQ(executions(), 0u);
    // Exact, with no allowance for a fee: since no order was sent, nothing may have left the
    // wallet.
    EXPECT_EQ(rpc().get_balance(wallet).value(), balance);
    EXPECT_EQ(account_data(m_url, closable_gift), frozen_before);
    EXPECT_EQ(token_amount(m_url, multisig_tokens), 5'000u);
    EXPECT_EQ(mint_on_chain(m_url, multisig_mint.mint), minted_before);
    EXPECT_EQ(account_data(m_url, m_wallet_out), wallet_out_before);
    // The account would exist if the order that creates it had landed, so its absence shows that
    // it did not.
    EXPECT_FALSE(rpc().get_account_info(ransom.pubkey()).value().has_value());
}

// Token-2022's Reallocate (29) of the owner's account, the payer giving the rent: room for the
// extensions named, each a u16.
Instruction reallocate(const Pubkey& account, const Pubkey& payer, const Pubkey& owner,
                       std::initializer_list<uint16_t> extensions) {
    // For one extension the data is three bytes: {8} gives {29, 8, 0}.
    std::vector<uint8_t> data = {29};
    for (const uint16_t type : extensions) {
        // The low byte goes first, as the program reads little-endian numbers. A value of 300
        // would be written as 44, then 1, since 44 + 1 x 256 = 300.
        data.push_back(static_cast<uint8_t>(type));
        data.push_back(static_cast<uint8_t>(type >> 8));
    }
    // Payer and owner are separate accounts and both sign, so one party can enlarge an account at
    // another's expense. The cases use it both ways: the aggregator pays for the wallet's account,
    // and the wallet for the aggregator's. The system program is listed because the rent is moved
    // through it.
    return {solana::token_2022_program_id(),
            {solana::AccountMeta::writable(account), solana::AccountMeta::writable_signer(payer),
             solana::AccountMeta::readonly(solana::system_program_id()), solana::AccountMeta::readonly_signer(owner)},
            std::move(data)};
}

// A Token-2022 extension's Enable (0) on the owner's account: required incoming memos (30) or the
// CPI guard (34).
Instruction enable_extension(uint8_t extension, const Pubkey& account, const Pubkey& owner) {
    // The account must already have room for the extension, which is why the cases call reallocate
    // first.
    return {solana::token_2022_program_id(),
            {solana::AccountMeta::writable(account), solana::AccountMeta::readonly_signer(owner)},
            {extension, 0}};
}

// Token-2022's WithdrawExcessLamports (38): the source's lamports beyond its rent to the
// destination, by the source's owner.
Instruction withdraw_excess(const Pubkey& source, const Pubkey& destination, const Pubkey& authority) {
    // The source and the destination both change balance and are writable; the destination's owner
    // does not sign, so lamports can be paid to the wallet without its part in it.
    return {solana::token_2022_program_id(),
            {solana::AccountMeta::writable(source), solana::AccountMeta::writable(destination),
             solana::AccountMeta::readonly_signer(authority)},
            {38}};
}

Instruction memo(std::string_view text) {
    // No accounts are listed, so the memo asks for no signature. An account that requires incoming
    // memos accepts a transfer only when the instruction right before it is a memo, so the case
    // that enables this must place the memo directly ahead of the delivery.
    return {Pubkey::parse("MemoSq4gqABAXKb96qnH8TysNcWxMyWCqXgDLGmfcHr").value(), {},
            std::vector<uint8_t>(text.begin(), text.end())};
}

// The aggregator holds the signed order and sends it when it likes: what its simulation shows of
// state the aggregator may change before then, or of a program the check cannot read, proves
// nothing. Each order below delivers its promised output in the simulation and would land; none
// reaches the execution, and the wallet, its accounts and their authorities stay as they were.
TEST_F(OrderTrade, RefusesWhatTheAggregatorCouldChangeBeforeItSends) {
    const Pubkey wallet = m_keypair.pubkey();
    const Pubkey aggregator_key = m_fee_payer.pubkey();
    const auto classic = solana::spl_token_program_id();
    const auto extended = solana::token_2022_program_id();
    const Pubkey native = solana::native_mint_id();
    const std::string mismatch = "error: order transaction does not match the order: ";
    // One SOL. The cases that pay it out promise half of it, 500,000,000 lamports, so the
    // simulated payout is well above the promise and the refusal cannot be for delivering too
    // little.
    constexpr uint64_t SOL_OUT = 1'000'000'000;

    // The wallet holds 100 of a USDC-like token to sell for SOL.
    const solana::Keypair issuer = test_chain::funded_keypair(m_url);
    const auto usdc = test_chain::create_mint(m_url, issuer, 6, classic);
    // The 100 are base units; with 6 decimals that is 0.0001 of the token.
    const Pubkey wallet_usdc = test_chain::mint_to_owner(m_url, issuer, usdc, wallet, 100);
    const Pubkey aggregator_usdc = test_chain::mint_to_owner(m_url, issuer, usdc, aggregator_key, 0);
    // The wallet's side of the three sales for SOL. It moves the full 100 units, so these cases
    // take no more of the token than was agreed.
    const Instruction pays_usdc = solana::token::transfer(classic, wallet_usdc, aggregator_usdc, wallet, 100);

    // The aggregator's wrapped SOL (1 SOL) and a Token-2022 account of its own holding 1 SOL
    // beyond its rent.
    const Pubkey aggregator_wrapped = solana::associated_token::address(aggregator_key, native, classic);
    {
        // The account has to exist before it receives lamports, and the sync comes last because a
        // plain transfer of lamports does not change the token balance; without it the account
        // would still count 0 wrapped SOL.
        const Instruction wrap[] = {
            solana::associated_token::create_idempotent(aggregator_key, aggregator_wrapped, aggregator_key, native, classic),
            solana::system::transfer(aggregator_key, aggregator_wrapped, SOL_OUT), solana::token::sync_native(classic, aggregator_wrapped)};
        const solana::Keypair* signers[] = {&m_fee_payer};
        test_chain::send(m_url, wrap, signers);
    }
    const auto aggregator_2022 = test_chain::create_mint(m_url, m_fee_payer, 0, extended);
    // Holds no tokens; what matters is the lamports airdropped next. The account must exist first,
    // so that its rent is already met and the whole airdrop counts as excess.
    const Pubkey surplus = test_chain::mint_to_owner(m_url, m_fee_payer, aggregator_2022, aggregator_key, 0);
    test_chain::airdrop(m_url, surplus, SOL_OUT);

    // A Token-2022 output mint of which the aggregator holds supply.
    const auto out_2022 = test_chain::create_mint(m_url, m_fee_payer, 6, extended);
    const Pubkey aggregator_out_2022 = test_chain::mint_to_owner(m_url, m_fee_payer, out_2022, aggregator_key, 1'000'000'000);
    // Derived but not created. The cases would create it, and the end of the test checks that it
    // is still absent.
    const Pubkey wallet_out_2022 = solana::associated_token::address(wallet, out_2022.mint, extended);

    // Multisigs the aggregator made: 1 of {wallet, aggregator}, and 2 of {wallet, aggregator,
    // another key of the aggregator's}; either acts without the wallet.
    const solana::Keypair second_key = solana::Keypair::generate();
    // Returns the address and lets the keypair go: it is needed once, to sign the creation, and
    // the multisig then acts through its members.
    const auto make_multisig = [&](std::vector<Pubkey> signers, uint8_t m) {
        const solana::Keypair account = solana::Keypair::generate();
        const Instruction make[] = {solana::system::create_account(aggregator_key, account.pubkey(), rent(355), 355, classic),
                                    initialize_multisig2(classic, account.pubkey(), signers, m)};
        const solana::Keypair* keys[] = {&m_fee_payer, &account};
        test_chain::send(m_url, make, keys);
        return account.pubkey();
    };
    const Pubkey one_of_two = make_multisig({wallet, aggregator_key}, 1);
    // The aggregator's own key and second_key together reach the threshold of two, so the wallet's
    // membership gives it no veto.
    const Pubkey two_of_three = make_multisig({wallet, aggregator_key, second_key.pubkey()}, 2);

    // The wallet's new associated account of a second output mint, into which the order delivers.
    const auto second_out = test_chain::create_mint(m_url, m_fee_payer, 6, classic);
    const Pubkey aggregator_second = test_chain::mint_to_owner(m_url, m_fee_payer, second_out, aggregator_key, 1'000'000'000);
    const Pubkey wallet_second = solana::associated_token::address(wallet, second_out.mint, classic);
    // The payer is a parameter because one case needs the aggregator to bear the rent of the new
    // account, while the others leave it to the wallet. The creation comes before the transfer,
    // which needs the account to exist.
    const auto new_output = [&](const Pubkey& payer) {
        return std::vector<Instruction>{
            solana::associated_token::create_idempotent(payer, wallet_second, wallet, second_out.mint, classic),
            solana::token::transfer(classic, aggregator_second, wallet_second, aggregator_key, PROMISED)};
    };
    const auto with = [](std::vector<Instruction> instructions, std::initializer_list<Instruction> more) {
        instructions.insert(instructions.end(), more.begin(), more.end());
        return instructions;
    };
    const Instruction input = solana::system::transfer(wallet, aggregator_key, 10'000'000);

    // An existing account of the aggregator's, of the output mint, handed to the wallet.
    const solana::Keypair handed = solana::Keypair::generate();
    {
        // Made on the chain ahead of the order and owned by the aggregator, so the order itself
        // contains no creation, only the change of owner. The aggregator already paid its rent.
        const auto make = new_token_account(aggregator_key, handed.pubkey(), m_out, aggregator_key, solana::token::ACCOUNT_SIZE);
        const solana::Keypair* keys[] = {&m_fee_payer, &handed};
        test_chain::send(m_url, make, keys);
    }
    // A mint of which the aggregator has no associated account yet.
    const auto fresh = test_chain::create_mint(m_url, m_fee_payer, 6, classic);
    // The address alone; the account is not created here. It is the counterpart to
    // m_aggregator_out, so that paying for another's associated account is tried both when it
    // exists and when it does not.
    const Pubkey aggregator_fresh = solana::associated_token::address(aggregator_key, fresh.mint, classic);
    // A random address with nothing deployed at it, so an order that calls it cannot be tried on
    // the chain first.
    const Pubkey unlisted = solana::Keypair::generate().pubkey();

    // The defaults describe a sale of 10,000,000 lamports of SOL for the fixture's output mint at
    // 100 basis points of slippage. Fields must be named in this order in the cases.
    struct Case {
        const char* name;
        std::vector<Instruction> instructions;
        std::string expected;
        // This and the amount are used twice, in the order's body and as what the wallet asked
        // for, so in these cases the input is never what differs.
        std::string input_mint = SOL;
        uint64_t amount = 10'000'000;
        std::optional<Pubkey> output_mint = std::nullopt;  // the fixture's unless given
        uint64_t out_amount = OUT_AMOUNT;
        uint16_t slippage_bps = 100;
        std::optional<solana::VersionedMessage> message = std::nullopt;
        std::vector<const solana::Keypair*> presigners = {};
    };
    // The unlisted program loaded from a lookup table by a version 0 message.
    solana::VersionedMessage through_table;
    through_table.version = MessageVersion::V0;
    through_table.header = {2, 1, 1};
    // Five static keys, numbered 0 to 4, with the token program as the one read-only unsigned
    // account that the header declares.
    through_table.static_account_keys = {aggregator_key, wallet, m_aggregator_out, m_wallet_out, classic};
    through_table.recent_blockhash = rpc().get_latest_blockhash().value().blockhash;
    const Pubkey table_addresses[] = {unlisted};
    // Nothing is loaded as writable and entry 0 is loaded as read-only, so the program's address
    // becomes index 5, right after the static keys.
    through_table.address_table_lookups = {{put_lookup_table(m_url, table_addresses), {}, {0}}};
    // The first instruction delivers from 2 to 3 by authority 0. The second names index 5 as its
    // program, which is beyond the static keys; a program has to be one of those, so the expected
    // answer is about an invalid transaction and not about a mismatch with the order.
    through_table.instructions = {{4, {2, 3, 0}, deliver().data}, {5, {1}, {1}}};

    const std::string sol_out = std::to_string(SOL_OUT - rent(165));
    // Two figures in the messages: an associated Token-2022 account has 166 bytes plus a 4-byte
    // immutable-owner entry, 170 in all, and a memo or CPI guard extension adds a 4-byte header
    // and 1 byte, giving 175. In the last case rent(165) is (128 + 165) x 6,960 = 2,039,280
    // lamports at the default rate, so the wallet would lose 12,039,280 where 10,000,000 are
    // allowed.
    const std::vector<Case> cases = {
        {.name = "pays the SOL output by closing the aggregator's wrapped SOL, which it may empty first",
         .instructions = {pays_usdc, solana::token::close_account(classic, aggregator_wrapped, wallet, aggregator_key)},
         .expected = mismatch + "it closes the token account " + aggregator_wrapped.to_base58() +
                     ", which the wallet does not control, into the wallet",
         .input_mint = usdc.mint.to_base58(), .amount = 100, .output_mint = native, .out_amount = SOL_OUT / 2},
        {.name = "hands the aggregator's wrapped SOL to the wallet, which closes it into itself",
         .instructions = {pays_usdc,
                          solana::token::set_authority(classic, aggregator_wrapped, solana::token::AuthorityType::AccountOwner,
                                                       wallet, aggregator_key),
                          solana::token::close_account(classic, aggregator_wrapped, wallet, wallet)},
         .expected = mismatch + "it closes the token account " + aggregator_wrapped.to_base58() +
                     ", which the wallet does not control, into the wallet",
         .input_mint = usdc.mint.to_base58(), .amount = 100, .output_mint = native, .out_amount = SOL_OUT / 2},
        {.name = "pays the SOL output from the surplus lamports of a Token-2022 account of the aggregator's",
         .instructions = {pays_usdc, withdraw_excess(surplus, wallet, aggregator_key)},
         .expected = mismatch + "it pays the wallet the excess lamports of " + surplus.to_base58() +
                     ", which the wallet does not control",
         .input_mint = usdc.mint.to_base58(), .amount = 100, .output_mint = native, .out_amount = SOL_OUT / 2},
        {.name = "makes the wallet pay for an associated account of the aggregator's that exists at the check",
         .instructions = {solana::associated_token::create_idempotent(wallet, m_aggregator_out, aggregator_key, m_out.mint,
                                                                      classic),
                          input, deliver()},
         .expected = mismatch + "it makes the wallet pay for the token account " + m_aggregator_out.to_base58() + " of " +
                     aggregator_key.to_base58()},
        {.name = "makes the wallet pay for an associated account of the aggregator's that does not exist yet",
         .instructions = {solana::associated_token::create_idempotent(wallet, aggregator_fresh, aggregator_key, fresh.mint,
                                                                      classic),
                          input, deliver()},
         .expected = mismatch + "it makes the wallet pay for the token account " + aggregator_fresh.to_base58() + " of " +
                     aggregator_key.to_base58()},
        {.name = "calls a program of the aggregator's own",
         .instructions = {input, deliver(), Instruction{unlisted, {solana::AccountMeta::writable(wallet)}, {1}}},
         .expected = mismatch + "it calls the program " + unlisted.to_base58() +
                     ", which is neither a built-in program nor a swap program of PELMOR_SWAP_PROGRAMS"},
        // A program's address from a lookup table is no transaction the runtime would take.
        {.name = "calls a program of the aggregator's own loaded from a lookup table",
         .instructions = {},
         .expected = "error: sign tx: invalid transaction: program index out of range",
         .message = through_table},
        {.name = "makes a 1-of-2 multisig of the wallet and the aggregator the delegate of the new output account",
         .instructions = with(new_output(wallet), {approve(wallet_second, one_of_two, wallet, PROMISED), input}),
         .expected = mismatch + "it lets " + one_of_two.to_base58() + " spend from the wallet's token account " +
                     wallet_second.to_base58(),
         .output_mint = second_out.mint},
        {.name = "makes a 1-of-2 multisig of the wallet and the aggregator the close authority of the new output account",
         .instructions = with(new_output(wallet),
                              {solana::token::set_authority(classic, wallet_second, solana::token::AuthorityType::CloseAccount,
                                                            one_of_two, wallet),
                               input}),
         .expected = mismatch + "it lets " + one_of_two.to_base58() + " close the wallet's token account " +
                     wallet_second.to_base58(),
         .output_mint = second_out.mint},
        {.name = "makes a 2-of-3 multisig of the wallet and two keys of the aggregator's the delegate",
         .instructions = with(new_output(wallet), {approve(wallet_second, two_of_three, wallet, PROMISED), input}),
         .expected = mismatch + "it lets " + two_of_three.to_base58() + " spend from the wallet's token account " +
                     wallet_second.to_base58(),
         .output_mint = second_out.mint},
        {.name = "makes the new output account refuse deposits without a memo, the aggregator paying its room",
         .instructions = {solana::associated_token::create_idempotent(wallet, wallet_out_2022, wallet, out_2022.mint, extended),
                          reallocate(wallet_out_2022, aggregator_key, wallet, {8}),
                          enable_extension(30, wallet_out_2022, wallet), memo("swap"),
                          solana::token::transfer(extended, aggregator_out_2022, wallet_out_2022, aggregator_key, PROMISED),
                          input},
         .expected = mismatch + "it makes the wallet's token account " + wallet_out_2022.to_base58() + " of " +
                     std::to_string(166 + 4 + 5) + " bytes, unlike a standard account of its mint",
         .output_mint = out_2022.mint},
        {.name = "gives the new output account a CPI guard, the aggregator paying its room",
         .instructions = {solana::associated_token::create_idempotent(wallet, wallet_out_2022, wallet, out_2022.mint, extended),
                          reallocate(wallet_out_2022, aggregator_key, wallet, {11}),
                          enable_extension(34, wallet_out_2022, wallet),
                          solana::token::transfer(extended, aggregator_out_2022, wallet_out_2022, aggregator_key, PROMISED),
                          input},
         .expected = mismatch + "it makes the wallet's token account " + wallet_out_2022.to_base58() + " of " +
                     std::to_string(166 + 4 + 5) + " bytes, unlike a standard account of its mint",
         .output_mint = out_2022.mint},
        {.name = "makes the wallet pay the room of another's Token-2022 account",
         .instructions = {reallocate(aggregator_out_2022, wallet, aggregator_key, {8}), input, deliver()},
         .expected = mismatch + "it makes the wallet pay for the token account " + aggregator_out_2022.to_base58() + " of " +
                     aggregator_key.to_base58()},
        {.name = "carries a slippage of 9,999 bps where none was asked, and delivers 100",
         .instructions = {input, deliver(100)},
         .expected = mismatch + "its slippageBps 9999 is above 300, the most an order may carry when no slippage was "
                                "asked for (PELMOR_MAX_SLIPPAGE_BPS)",
         .slippage_bps = 9'999},
        // The aggregator pays for the output's new account: the lamports of the wallet's empty one
        // still come back to the wallet.
        {.name = "closes the wallet's empty associated account to the aggregator, which pays for the new output account",
         .instructions = with(new_output(aggregator_key),
                              {solana::token::close_account(classic, m_wallet_out, aggregator_key, wallet), input}),
         .expected = mismatch + "it does not return the lamports of the wallet's token account " +
                     m_wallet_out.to_base58() + " to the wallet",
         .output_mint = second_out.mint},
        {.name = "hands the wallet an existing account of the output and takes its rent elsewhere",
         .instructions = {solana::token::set_authority(classic, handed.pubkey(), solana::token::AuthorityType::AccountOwner,
                                                       wallet, aggregator_key),
                          deliver_into(handed.pubkey()), solana::system::transfer(wallet, aggregator_key, 10'000'000 + rent(165))},
         .expected = mismatch + "the wallet would lose " + std::to_string(10'000'000 + rent(165)) +
                     " lamports where the order allows 10000000"},
    };

    // Recorded before the loop and compared after it. The surplus account and the wrapped SOL
    // belong to the aggregator, but a landed order would have drained or closed them, so they too
    // show whether anything was sent.
    const uint64_t balance = rpc().get_balance(wallet).value();
    const auto wrapped_before = account_data(m_url, aggregator_wrapped);
    const uint64_t surplus_before = rpc().get_balance(surplus).value();
    // Two cases skip the trial simulation: the one with a ready-made message, which the runtime
    // would not accept, and the one whose expected text names an unlisted program. The second is
    // recognised by that text, so rewording the message affects this choice as well.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A real attack, which would run and deliver, but for a program that does not exist here.
        const auto transaction = aggregator_order(row.message, row.instructions, row.presigners,
                                                  !row.message && row.expected.find("it calls the program") == std::string::npos);
        const std::string wire = base64_of(transaction);
        const std::string output = (row.output_mint ? *row.output_mint : m_out.mint).to_base58();
        (void)test_chain::request_log(m_mainnet, /*clear=*/true);
        // The mainnet node's log has just been emptied, so what it holds after the execution
        // belongs to this case alone. Output mint and amounts are passed as the case states them,
        // and the slippage goes into the order's body but is not passed as something the wallet
        // asked for.
        fetch_order(order_body(wire, row.name, row.input_mint, std::to_string(row.amount), output, row.out_amount,
                               std::nullopt, row.slippage_bps),
                    row.input_mint, row.amount, output);
        EXPECT_EQ(execute(m_wallet_id, wire, row.name), row.expected);
        // An unlisted program is refused before anything is read or simulated for it.
        if (row.expected.find("it calls the program") != std::string::npos) {
            // Other requests may appear in the log; a simulation may not. The case with the lookup
            // table does not come here, since its expected text is a different one.
            for (const auto& call : test_chain::request_log(m_mainnet))
                EXPECT_NE(call.value("method", ""), "simulateTransaction");
        }
    }
    EXPECT_EQ(executions(), 0u);
    EXPECT_EQ(rpc().get_balance(wallet).value(), balance);
    // The three sales for SOL would each have moved the full 100 units away.
    EXPECT_EQ(token_amount(m_url, wallet_usdc), 100u);
    EXPECT_EQ(account_data(m_url, aggregator_wrapped), wrapped_before);
    EXPECT_EQ(rpc().get_balance(surplus).value(), surplus_before);
    // The cases that deliver into these two accounts also create them, so finding them absent
    // shows that no such order landed.
    EXPECT_FALSE(rpc().get_account_info(wallet_second).value().has_value());
    EXPECT_FALSE(rpc().get_account_info(wallet_out_2022).value().has_value());
    // The fixture's output account is still there and still empty, although several cases deliver
    // into it and one closes it.
    EXPECT_EQ(token_amount(m_url, m_wallet_out), 0u);
}

// A listed swap program is trusted to deliver what it delivered in the simulation: an order that
// calls one is not refused for its program, and signs and lands; unlisted, the same order is
// refused naming it. (The test chain's stake program stands in for a swap program: the default
// list lacks it.)
TEST_F(OrderTrade, SignsAnOrderThatCallsAListedSwapProgram) {
    // A program that really exists on the chain is needed here, because the listed order has to
    // land and not just pass the check.
    const Pubkey stake = Pubkey::parse("Stake11111111111111111111111111111111111111").value();
    // GetMinimumDelegation (13): no accounts, changes nothing.
    const Instruction ask_stake{stake, {}, {13, 0, 0, 0}};
    // The trade is complete without the middle instruction: 0.01 SOL out, the promised output in.
    // The call to the program is thus the one thing that can decide between refusal and signing.
    const Instruction instructions[] = {solana::system::transfer(m_keypair.pubkey(), m_fee_payer.pubkey(), 10'000'000),
                                        ask_stake, deliver()};
    // One transaction serves both halves of the test, so the setting is the only difference that
    // can change the outcome. Its blockhash must therefore still be recent when the second half
    // sends it.
    const auto order = build_order(m_url, instructions, m_fee_payer.pubkey(), MessageVersion::V0, {&m_fee_payer});
    const std::string wire = base64_of(order);

    // Each half fetches the order again under a name of its own, which it then passes to execute.
    fetch_order(order_body(wire, "unlisted"));
    EXPECT_EQ(execute(m_wallet_id, wire, "unlisted"),
              "error: order transaction does not match the order: it calls the program " + stake.to_base58() +
                  ", which is neither a built-in program nor a swap program of PELMOR_SWAP_PROGRAMS");
    // Also the starting point for the count of 1 at the end.
    EXPECT_EQ(executions(), 0u);

    // The setting takes a comma-separated list, and the program under test stands second in it, so
    // the entries after the first have to be read too. It is changed after one execution has
    // already run, so the test also requires that the list is not kept from the first use. The
    // object must stay in scope until the execution below is over.
    const ScopedSetting listed("PELMOR_SWAP_PROGRAMS", "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4, " + stake.to_base58());
    fetch_order(order_body(wire, "listed"));
    // Taken after the refusal and before the order that lands, so the difference is the output of
    // that one order.
    const uint64_t before = token_amount(m_url, m_wallet_out);
    const std::string answer = execute(m_wallet_id, wire, "listed");
    EXPECT_EQ(answer, verdict());
    EXPECT_EQ(executions(), 1u);
    // The answer alone would not show that the output arrived; this reads it from the chain.
    EXPECT_EQ(token_amount(m_url, m_wallet_out) - before, PROMISED);
}

}  // namespace
}  // namespace pelmor::ultra
