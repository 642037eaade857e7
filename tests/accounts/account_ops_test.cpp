// Account creation, freeze and thaw against the local test chain with the real token programs.
#include "account_fixture.h"
#include "domains/account/errors.h"
#include "domains/account/net.h"

namespace pelmor::account::testing {
namespace {

using solana::Keypair;
using solana::Pubkey;

// Checks account creation and freezing from three sides: the answer of the call, the state on the
// chain and the rows of `accounts`. Two fixtures turn a keypair into a base58 secret and pass it
// on with a connection source rather than an open connection, so the code under test decides when
// the database is touched. Error cases compare the displayed text, whose prefix tells how far the
// work got: a parse or mint lookup error comes from before the transaction, `send: ` from the
// chain's refusal. Injected failures hit the next request, so they have to be set directly before
// the call they are meant for.
std::string text_of(const AccountError& error) { return error.display(); }

class AccountCreateTest : public AccountChainTest {
protected:
    // The signing keypair and the owner text are separate arguments, so a test can hand in an
    // owner that is no valid key while the secret stays good. The program is optional text and
    // reaches the request unparsed.
    Result<CreateAtaResult, AccountError> create(const Keypair& wallet, const std::string& owner,
                                                 const std::string& mint, std::optional<std::string> program) {
        const std::string secret = pelmor::testing::secret_base58(wallet);
        return create_ata_for_owner(test_chain::client(m_url), session::session_connection,
                                    CreateAtaRequest{secret, owner, mint, std::move(program)});
    }
};

TEST_F(AccountCreateTest, AssociatedAccountsOfClassicAndToken2022Mints) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair wallet = test_chain::funded_keypair(m_url);
    add_wallet("w1", wallet.pubkey().to_base58());
    const auto classic = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    const auto token_2022 = test_chain::create_mint(m_url, authority, 2, solana::token_2022_program_id());
    const auto client = test_chain::client(m_url);

    struct Case {
        test_chain::TestMint mint;
        std::optional<std::string> program;  // the mint's owner decides, whatever the input says
    };
    // The first case names the wrong program for its mint and the second names none. Both have to
    // end up under the program that owns the mint on chain.
    for (const auto& c : {Case{classic, "2022"}, Case{token_2022, std::nullopt}}) {
        SCOPED_TRACE(c.mint.token_program.to_base58());
        // Blanks around the keys are dropped; the answer carries the parsed keys.
        auto created = create(wallet, wallet.pubkey().to_base58(), " " + c.mint.mint.to_base58() + "\t", c.program);
        ASSERT_TRUE(created.ok()) << text_of(created.error());
        // The token program is one of the seeds of an associated address. Had the wrong program
        // been chosen, the address itself would differ, not just the program field.
        const Pubkey ata = solana::associated_token::address(wallet.pubkey(), c.mint.mint, c.mint.token_program);
        EXPECT_EQ(created->ata, ata.to_base58());
        EXPECT_EQ(created->owner, wallet.pubkey().to_base58());
        EXPECT_EQ(created->mint, c.mint.mint.to_base58());
        EXPECT_EQ(created->program, c.mint.token_program.to_base58());
        // A 64-byte signature takes at most 88 base58 characters and mostly 87 or 88. The bound of
        // 86 leaves room for one whose leading bytes are small.
        EXPECT_EQ(created->signature.size() >= 86, true);
        EXPECT_EQ(client.get_account_info(ata).value()->owner, c.mint.token_program);

        const auto row = stored("w1", ata).value();
        EXPECT_EQ(row.origin, "local-create");
        // Creation stores the full address of the program, while the synchronization writes the
        // short forms `classic` and `2022`. Code that reads this column meets both.
        EXPECT_EQ(row.program, c.mint.token_program.to_base58());
        EXPECT_EQ(row.raw_balance, 0);
        // The mints have 6 and 2 decimals, yet the new row holds 0 for either. The real value
        // arrives with the synchronization, which overwrites balance, decimals and origin.
        EXPECT_EQ(row.decimals, 0);
        EXPECT_EQ(row.is_frozen, 0);
    }

    // Creating it again is no error: a new transaction, the same account, one row.
    auto again = create(wallet, wallet.pubkey().to_base58(), classic.mint.to_base58(), std::nullopt);
    ASSERT_TRUE(again.ok());
    // One row for each of the two mints in the loop. The third call adds none, so recording an
    // account that is already stored must not insert a second row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 2);

    // JSON form of the answer: members in order.
    EXPECT_EQ(to_json(CreateAtaResult{"s", "a", "o", "m", "p"}).dump(),
              R"({"signature":"s","ata":"a","owner":"o","mint":"m","program":"p"})");
}

TEST_F(AccountCreateTest, InputProgramStandsInWhenTheMintCannotBeRead) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair wallet = test_chain::funded_keypair(m_url);
    add_wallet("w1", wallet.pubkey().to_base58());
    const auto token_2022 = test_chain::create_mint(m_url, authority, 2, solana::token_2022_program_id());

    // The mint lookup fails once: "2022" derives and creates under Token-2022.
    test_chain::fail_next(m_url, 1, "rpc");
    // Only the one lookup fails, and the requests that follow it, the sending included, go through
    // again. Any request placed between `fail_next` and this call would use up the failure and let
    // the lookup succeed.
    auto created = create(wallet, wallet.pubkey().to_base58(), token_2022.mint.to_base58(), "2022");
    ASSERT_TRUE(created.ok()) << text_of(created.error());
    EXPECT_EQ(created->program, solana::token_2022_program_id().to_base58());
    EXPECT_EQ(created->ata,
              solana::associated_token::address(wallet.pubkey(), token_2022.mint, solana::token_2022_program_id())
                  .to_base58());

    // Any other text falls back to the classic program, which the chain then refuses for this mint.
    test_chain::fail_next(m_url, 1, "rpc");
    // The program text is compared as it stands, unlike the keys, which lose their blanks. The
    // leading blank is enough to make `2022` an unknown text.
    created = create(wallet, wallet.pubkey().to_base58(), token_2022.mint.to_base58(), " 2022");
    ASSERT_FALSE(created.ok());
    // `rfind(prefix, 0)` looks at position 0 only, so a result of 0 means that the text starts
    // with the prefix. The rest is left open because it carries the node's own wording.
    EXPECT_EQ(text_of(created.error()).rfind("send: ", 0), 0u) << text_of(created.error());

    // Without a program the lookup's error is the answer.
    test_chain::fail_next(m_url, 1, "rpc");
    created = create(wallet, wallet.pubkey().to_base58(), token_2022.mint.to_base58(), std::nullopt);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(text_of(created.error()).rfind("Internal error: mint info: ", 0), 0u) << text_of(created.error());
}

TEST_F(AccountCreateTest, RefusalsBeforeAndAtTheChain) {
    const Keypair wallet = test_chain::funded_keypair(m_url);
    const Pubkey missing = Keypair::generate().pubkey();
    // This account exists but belongs to the system program. The lookup therefore succeeds and the
    // check of the mint's owner has to refuse it, whereas `missing` already fails in the lookup.
    const Pubkey system_owned = test_chain::funded_keypair(m_url, 1'000'000).pubkey();
    const std::string owner = wallet.pubkey().to_base58();

    struct Case {
        std::string owner;
        std::string mint;
        std::string expected;
    };
    const Case cases[] = {
        {owner, missing.to_base58(), "Internal error: mint info: AccountNotFound: pubkey=" + missing.to_base58()},
        {owner, system_owned.to_base58(),
         "Internal error: mint owner 11111111111111111111111111111111 ist kein SPL Token Programm"},
        {" 0OIl ", missing.to_base58(), "Internal error: owner: invalid pubkey `0OIl`: Invalid Base58 string"},
        {owner, "abc", "Internal error: mint: invalid pubkey `abc`: String is the wrong size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto created = create(wallet, c.owner, c.mint, std::nullopt);
        ASSERT_FALSE(created.ok());
        EXPECT_EQ(text_of(created.error()), c.expected);
    }

    // An EVM wallet's key is no Solana keypair: refused before any request, without echoing it.
    (void)test_chain::request_log(m_url, /*clear=*/true);
    const std::string evm_secret = "0x41722a621b64a7d76e3b1e1648d6c78fd7457b50260fd9d158f37c8ffd9ebfb4";
    auto created = create_ata_for_owner(test_chain::client(m_url), session::session_connection,
                                        CreateAtaRequest{evm_secret, owner, missing.to_base58(), std::nullopt});
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(text_of(created.error()).rfind("Internal error: secret key is not a base58 Solana keypair", 0), 0u);
    // A fragment from the start of the key is searched for, so a message that quotes the key
    // shortened after those digits would fail here too.
    EXPECT_EQ(text_of(created.error()).find("4c0883a6"), std::string::npos);
    // The log was emptied after the wallets were funded and the cases above had run, so any entry
    // now would come from this call, a mint lookup included.
    EXPECT_TRUE(test_chain::request_log(m_url).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

class AccountFreezeTest : public AccountChainTest {
protected:
    // The keypair given here signs, so it has to be the mint's freeze authority for the call to
    // succeed; the holder of the account plays no part. On success the result is the transaction's
    // signature.
    Result<std::string, AccountError> set_frozen(const Keypair& wallet, const std::string& account,
                                                 const std::string& mint, FreezeAction action) {
        const std::string secret = pelmor::testing::secret_base58(wallet);
        return set_token_account_frozen(test_chain::client(m_url), session::session_connection,
                                        FreezeRequest{secret, account, mint, action});
    }
    // Asks for accounts of the classic program only and takes the first one. The owner must hold
    // exactly one such account for the answer to be clear, and `at(0)` throws when there is none.
    std::string chain_state(const Pubkey& owner) const {
        const auto accounts = test_chain::client(m_url)
                                  .get_token_accounts_by_owner(owner, solana::spl_token_program_id())
                                  .value();
        return accounts.at(0).parsed["info"]["state"];
    }
};

TEST_F(AccountFreezeTest, FreezeAndThawFlipEveryMatchingRow) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    // The last argument sets the freeze authority. The token program refuses to freeze accounts of
    // a mint that has none.
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const Pubkey account = test_chain::mint_to_owner(m_url, authority, mint, holder.pubkey(), 10);
    // The same key in two boxes: both rows of the address change.
    add_wallet("w1", holder.pubkey().to_base58(), nullptr, "box1");
    add_wallet("w2", holder.pubkey().to_base58(), nullptr, "box2");
    // `?1` serves as both row id and wallet id, which keeps the two rows distinct. The
    // `updated_at` of 100 is an old time, so a later write can be told by its larger value.
    for (const char* wallet : {"w1", "w2"})
        exec("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, "
             "is_frozen, origin, updated_at) VALUES (?1, ?1, ?2, ?3, 'classic', 10, 0, 0, 'transfer-sync', 100)",
             {wallet, account.to_base58(), mint.mint.to_base58()});

    // The stored address has no blanks. Finding the rows afterwards shows that they are matched by
    // the parsed key and not by the text handed in.
    auto signature = set_frozen(authority, " " + account.to_base58() + " ", mint.mint.to_base58(), FreezeAction::Freeze);
    ASSERT_TRUE(signature.ok()) << text_of(signature.error());
    EXPECT_EQ(chain_state(holder.pubkey()), "frozen");
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 1 AND updated_at > 100"), 2);

    signature = set_frozen(authority, account.to_base58(), mint.mint.to_base58(), FreezeAction::Thaw);
    ASSERT_TRUE(signature.ok()) << text_of(signature.error());
    EXPECT_EQ(chain_state(holder.pubkey()), "initialized");
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 0"), 2);
}

TEST_F(AccountFreezeTest, RefusalLeavesTheTableAsItWas) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    // Funded, so that the transaction can pay its fee and the refusal comes from the authority
    // check of the token program.
    const Keypair stranger = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const Pubkey account = test_chain::mint_to_owner(m_url, authority, mint, holder.pubkey(), 10);
    add_wallet("w1", holder.pubkey().to_base58());
    exec("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, is_frozen, "
         "origin, updated_at) VALUES ('r', 'w1', ?1, ?2, 'classic', 10, 0, 0, 'transfer-sync', 100)",
         {account.to_base58(), mint.mint.to_base58()});

    // Not the freeze authority: the chain refuses, nothing is written.
    auto refused = set_frozen(stranger, account.to_base58(), mint.mint.to_base58(), FreezeAction::Freeze);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(text_of(refused.error()).rfind("send: ", 0), 0u) << text_of(refused.error());
    // The token program's "owner does not match" of a freeze, in words.
    EXPECT_NE(text_of(refused.error()).find("RPC response error -32002: the signer is not the mint's freeze authority "
                                            "(Transaction simulation failed: Error processing Instruction 0: custom "
                                            "program error: 0x4); "),
              std::string::npos)
        << text_of(refused.error());
    // `updated_at` is compared as well, because a write that set `is_frozen` to 0 again would not
    // show in that column alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 0 AND updated_at = 100"), 1);
    EXPECT_EQ(chain_state(holder.pubkey()), "initialized");

    const Pubkey missing = Keypair::generate().pubkey();
    const Pubkey system_owned = test_chain::funded_keypair(m_url, 1'000'000).pubkey();
    struct Case {
        std::string account;
        std::string mint;
        std::string expected;
    };
    // Each case spoils one input and keeps the other good, and the real freeze authority signs, so
    // the expected text can only come from the spoiled input.
    const Case cases[] = {
        {"bad!", mint.mint.to_base58(), "Internal error: token_account: invalid pubkey `bad!`: Invalid Base58 string"},
        {account.to_base58(), "", "Internal error: mint: invalid pubkey ``: String is the wrong size"},
        {account.to_base58(), missing.to_base58(),
         "Internal error: mint info: AccountNotFound: pubkey=" + missing.to_base58()},
        {account.to_base58(), system_owned.to_base58(),
         "Internal error: mint owner 11111111111111111111111111111111 ist kein SPL Token Programm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto result = set_frozen(authority, c.account, c.mint, FreezeAction::Freeze);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(text_of(result.error()), c.expected);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 0 AND updated_at = 100"), 1);
}

// The connection is taken once the chain has confirmed the work, not before: a database closed
// while the work waited on the network fails it with the session's text, and nothing is written.
TEST_F(AccountFreezeTest, ConnectionIsTakenOnlyAfterTheChainConfirmed) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    add_wallet("w1", holder.pubkey().to_base58());
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    // Derived locally, since the account does not exist yet. The creation below makes it, and the
    // freeze after that works on the same account, so the two calls must stay in this order.
    const Pubkey ata = solana::associated_token::address(holder.pubkey(), mint.mint, solana::spl_token_program_id());
    const auto client = test_chain::client(m_url);
    // What the chain showed each time the work took its connection.
    std::vector<std::string> seen;
    // Stands in for a closed session: every call notes what the chain shows at that moment and
    // then refuses the connection.
    const sqlite::ConnectionSource closed = [&]() -> Result<sqlite::SharedConnection, SessionError> {
        const auto account = client.get_account_info(ata);
        // The account is looked up first because `chain_state` throws for a holder without
        // accounts.
        seen.push_back(account.ok() && account.value() ? chain_state(holder.pubkey()) : "no account");
        return fail(SessionError());
    };

    const std::string holder_secret = pelmor::testing::secret_base58(holder);
    const std::string owner = holder.pubkey().to_base58();
    auto created = create_ata_for_owner(client, closed,
                                        CreateAtaRequest{holder_secret, owner, mint.mint.to_base58(), std::nullopt});
    ASSERT_FALSE(created.ok());
    // The call fails although the account now exists on chain: an error at this stage does not
    // mean that the transaction was undone.
    EXPECT_EQ(text_of(created.error()), "This App hasn't been unsealed yet. ??????");

    const std::string authority_secret = pelmor::testing::secret_base58(authority);
    auto frozen = set_token_account_frozen(
        client, closed, FreezeRequest{authority_secret, ata.to_base58(), mint.mint.to_base58(), FreezeAction::Freeze});
    ASSERT_FALSE(frozen.ok());
    EXPECT_EQ(text_of(frozen.error()), "This App hasn't been unsealed yet. ??????");

    // One entry for each operation, so each took its connection once. Taken before sending, the
    // entries would read `no account` and `initialized` instead.
    EXPECT_EQ(seen, (std::vector<std::string>{"initialized", "frozen"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

TEST_F(AccountFreezeTest, Token2022MintIsFrozenThroughItsOwnProgram) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::token_2022_program_id(), authority.pubkey());
    const Pubkey account = test_chain::mint_to_owner(m_url, authority, mint, holder.pubkey(), 1);
    auto signature = set_frozen(authority, account.to_base58(), mint.mint.to_base58(), FreezeAction::Freeze);
    // No row is stored for this account, so success also shows that a freeze which matches no row
    // is not an error.
    ASSERT_TRUE(signature.ok()) << text_of(signature.error());
    // Queried here directly because `chain_state` asks for the classic program and would not find
    // this account.
    const auto accounts = test_chain::client(m_url)
                              .get_token_accounts_by_owner(holder.pubkey(), solana::token_2022_program_id())
                              .value();
    EXPECT_EQ(accounts.at(0).parsed["info"]["state"], "frozen");
}

}  // namespace
}  // namespace pelmor::account::testing
