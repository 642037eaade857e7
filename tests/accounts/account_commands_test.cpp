// The token-account commands through dispatch: events, answers, the log row and the warning lines.
#include <functional>
#include <future>
#include <thread>

#include "account_fixture.h"
#include "platform/solana/instruction.h"

namespace pelmor::account::testing {
namespace {

using nlohmann::json;
using solana::Keypair;
using solana::Pubkey;

// Adds to AccountChainTest the argument texts of the account commands, a balance read straight
// from the chain, and a transfer stopped between its sending and its confirmation. The builders
// return JSON text, as invoke takes it, so a test can also alter the text or write a malformed one
// by hand beside them.
class AccountCommandTest : public AccountChainTest {
protected:
    // Without a program the key is left out altogether, whereas transfer_input writes an explicit
    // null; between them the tests cover both ways of giving none.
    static std::string create_input(const std::string& wallet, const Pubkey& mint, const char* program = nullptr) {
        json input = {{"walletId", wallet}, {"mint", mint.to_base58()}};
        if (program != nullptr)
            input["program"] = program;
        return json{{"input", input}}.dump();
    }
    // Serves freeze and thaw alike. These commands take their arguments at the top level in camel
    // case, without the "input" object that creating and transferring use.
    static std::string freeze_args(const std::string& wallet, const Pubkey& account, const Pubkey& mint) {
        return json{{"walletId", wallet}, {"tokenAccount", account.to_base58()}, {"mint", mint.to_base58()}}.dump();
    }
    // `amount` is a double in whole tokens, not raw units, and nlohmann writes it with a fraction
    // (0 becomes 0.0); the test that splices in its own number looks for exactly that text.
    static std::string transfer_input(const std::string& wallet, const Pubkey& from, const Pubkey& mint,
                                      const Pubkey& recipient, double amount, int decimals) {
        return json{{"input",
                     {{"sender_wallet_id", wallet},
                      {"from_token_account", from.to_base58()},
                      {"mint", mint.to_base58()},
                      {"symbol", "TOK"},
                      {"program", nullptr},
                      {"recipient_pubkey", recipient.to_base58()},
                      {"amount_ui", amount},
                      {"decimals", decimals}}}}
            .dump();
    }

    // The raw balance of `owner`'s associated account of a classic `mint` on the chain (0 without one).
    uint64_t token_balance(const Pubkey& owner, const Pubkey& mint) const {
        const auto info = test_chain::client(m_url)
                              .get_account_info(solana::associated_token::address(owner, mint, solana::spl_token_program_id()))
                              .value();
        uint64_t amount = 0;
        // A token account holds the mint in bytes 0-31, the owner in 32-63 and the amount in
        // 64-71, little-endian. Reading from byte 71 down to 64 puts the highest byte first: the
        // bytes 2C 01 and six zeros give 0x012C, which is 300. Without an account the loop does
        // not run and the amount stays 0.
        for (int i = 7; info && i >= 0; --i)
            amount = (amount << 8) | info->data.at(64 + i);
        return amount;
    }

    // Starts a transfer of one unit from `sender` (a wallet "sender" of its own mint's tokens)
    // while the chain holds the transactions of m_url, and returns once its transaction was sent:
    // the test acts while the transfer waits for the confirmation, then releases it.
    std::future<Outcome> start_held_transfer(const Keypair& sender, const Keypair& recipient) {
        const Keypair authority = test_chain::funded_keypair(m_url);
        add_wallet("sender", sender.pubkey().to_base58(), &sender);
        const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
        const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 10);
        // Held from here on, not earlier: the mint and the sender's tokens above come from
        // transactions of their own, which have to go through first. The log is then cleared, so
        // that their sendTransaction entries are not taken for the transfer's.
        test_chain::set_transaction_mode(m_url, "hold");
        (void)test_chain::request_log(m_url, /*clear=*/true);
        // The argument text is built on this thread and moved into the task, because this function
        // returns while the task still runs and its locals are gone by then. The future comes from
        // std::async: dropping it without get() blocks until the transfer has ended.
        auto running = std::async(std::launch::async, [input = transfer_input("sender", from, mint.mint,
                                                                              recipient.pubkey(), 1, 0)] {
            return invoke("account_transfer_tokens", input);
        });
        const auto sent = [&] {
            for (const auto& entry : test_chain::request_log(m_url))
                if (entry["method"] == "sendTransaction")
                    return true;
            return false;
        };
        // Waits up to 500 rounds of 10 ms, about 5 seconds plus the time of the log requests, and
        // stops as soon as the send shows up in the log.
        for (int i = 0; i < 500 && !sent(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
        // has to hand back the future.
        EXPECT_TRUE(sent());
        return running;
    }
};

using Stages = std::vector<std::string>;

// Walks one command through success and its kinds of failure; how far the stages got tells where
// it failed: none for undecodable arguments, "starting" for a wallet or session problem, "error"
// once the chain work had begun.
TEST_F(AccountCommandTest, CreateAccountReportsItsStages) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair wallet = test_chain::funded_keypair(m_url);
    add_wallet("w1", wallet.pubkey().to_base58(), &wallet);
    // No key pair is given, so this wallet has an address but nothing to sign with; further down
    // the command reports it as not found, just like an unknown id.
    add_wallet("watch", Keypair::generate().pubkey().to_base58());
    // The mint belongs to the Token-2022 program while the input names no program, so the right
    // answer depends on the command finding the program out from the mint.
    const auto mint = test_chain::create_mint(m_url, authority, 6, solana::token_2022_program_id());

    auto outcome = invoke("create_account", create_input("w1", mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    const auto answer = command::OrderedJson::parse(outcome.answer);
    // The token program is one of the seeds of an associated address, so a command that assumed
    // the classic program would answer a different address here.
    EXPECT_EQ(answer["ata"], solana::associated_token::address(wallet.pubkey(), mint.mint, mint.token_program).to_base58());
    EXPECT_EQ(answer["program"], mint.token_program.to_base58());
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting", "account-create-progress:done"}));

    // The array form behaves as the object form.
    outcome = invoke("create_account", json{{"input", {"w1", mint.mint.to_base58(), nullptr}}}.dump());
    // The account exists since the first call, so this also shows that creating it again is a
    // success and not an error.
    EXPECT_TRUE(outcome.ok) << outcome.answer;

    // A failure of the chain work comes after "error"; wallet failures after "starting" only.
    outcome = invoke("create_account", create_input("w1", Keypair::generate().pubkey()));
    // rfind with position 0 can match at the start only, so this is a "starts with" test. The rest
    // of the text holds a pubkey generated on the spot.
    EXPECT_EQ(outcome.answer.rfind("Internal error: mint info: AccountNotFound: pubkey=", 0), 0u);
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting", "account-create-progress:error"}));
    outcome = invoke("create_account", create_input("nobody", mint.mint));
    EXPECT_EQ(outcome.answer, "Wallet not found: nobody");
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting"}));
    outcome = invoke("create_account", create_input("watch", mint.mint));
    EXPECT_EQ(outcome.answer, "Wallet not found: watch");
    // An EVM wallet's key is no Solana keypair: the chain work fails, after "error", without the key.
    add_wallet("evm", "0x52908400098527886e0f7030069857d2e4169ee7");
    // The row is written straight into the vault because add_wallet takes a Solana key pair, and
    // this key is hexadecimal. The wallet is therefore found and has a key, and the failure comes
    // later, when the key is decoded.
    exec("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES ('evm', 'evm', '', ?1)",
         {"0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"});
    outcome = invoke("create_account", create_input("evm", mint.mint));
    EXPECT_EQ(outcome.answer.rfind("Internal error: secret key is not a base58 Solana keypair", 0), 0u);
    // The error text goes to the caller, so no part of the secret may be quoted in it; a run of
    // the key's leading digits stands for the whole.
    EXPECT_EQ(outcome.answer.find("4c0883a6"), std::string::npos);
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting", "account-create-progress:error"}));

    // Arguments that do not decode: the shell's argument error and no event.
    outcome = invoke("create_account", json{{"input", {"w1"}}}.dump());
    EXPECT_EQ(outcome.answer,
              "invalid args `input` for command `create_account`: invalid length 1, expected struct "
              "CreateAtaFrontendInput with 3 elements");
    EXPECT_TRUE(outcome.stages.empty());

    // Kept for the end, since the session's connection is gone from here on and the earlier cases
    // need it.
    session::clear_session();
    outcome = invoke("create_account", create_input("w1", mint.mint));
    EXPECT_EQ(outcome.answer, "This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(outcome.stages, (Stages{"account-create-progress:starting"}));
}

TEST_F(AccountCommandTest, FreezeAndThawCommands) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair stranger = test_chain::funded_keypair(m_url);
    const Keypair holder = test_chain::funded_keypair(m_url);
    add_wallet("auth", authority.pubkey().to_base58(), &authority);
    add_wallet("stranger", stranger.pubkey().to_base58(), &stranger);
    add_wallet("holder", holder.pubkey().to_base58(), &holder);
    // The last argument names the mint's freeze authority. The "auth" wallet holds that key, while
    // "stranger" can sign and pay but has no right over the account.
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const Pubkey account = test_chain::mint_to_owner(m_url, authority, mint, holder.pubkey(), 3);
    // Puts the holder's account into the accounts table, so that there is a row whose is_frozen
    // the commands can change.
    ASSERT_EQ(invoke("sync_all_accounts", "{}").answer, "null");
    // `count` returns the first column of the row as an integer, so here it yields the flag
    // itself: 1 for frozen, 0 for not.
    const auto frozen = [&] {
        return count("SELECT is_frozen FROM accounts WHERE ata_address = ?1", {account.to_base58()});
    };

    auto outcome = invoke("freeze_account", freeze_args("auth", account, mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_TRUE(json::parse(outcome.answer).is_string());
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:done"}));
    // No synchronization runs between the command and this check, so the new flag was stored by
    // the command itself.
    EXPECT_EQ(frozen(), 1);

    // The signature is valid but not the freeze authority's, so the refusal comes from the chain.
    // The stored flag must stay 1: the row may change only after the chain has accepted the thaw.
    outcome = invoke("thaw_account", freeze_args("stranger", account, mint.mint));
    EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:error"}));
    EXPECT_EQ(frozen(), 1);

    outcome = invoke("thaw_account", freeze_args("auth", account, mint.mint));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stages, (Stages{"account-freeze-progress:starting", "account-freeze-progress:done"}));
    EXPECT_EQ(frozen(), 0);

    // The arguments fail to decode before the command begins, which is why not even "starting" is
    // emitted.
    outcome = invoke("freeze_account", json{{"walletId", "auth"}, {"mint", "m"}}.dump());
    EXPECT_EQ(outcome.answer,
              "invalid args `tokenAccount` for command `freeze_account`: command freeze_account missing required key "
              "tokenAccount");
    EXPECT_TRUE(outcome.stages.empty());
}

TEST_F(AccountCommandTest, TransferCreatesTheRecipientAccountAndResynchronizesBothParties) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair recipient = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    add_wallet("recipient", recipient.pubkey().to_base58(), &recipient);
    const auto mint = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 5'000'000);
    const Pubkey to = solana::associated_token::address(recipient.pubkey(), mint.mint, mint.token_program);
    const auto client = test_chain::client(m_url);
    // Makes sure the recipient has no account for this mint yet; otherwise the transfer could
    // succeed without creating one and the test would prove less.
    ASSERT_FALSE(client.get_account_info(to).value().has_value());

    auto outcome = invoke("account_transfer_tokens",
                          transfer_input("sender", from, mint.mint, recipient.pubkey(), 1.5, 6));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stderr_text, "");
    EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting", "account-transfer-progress:logging",
                                      "account-transfer-progress:done"}));
    const std::string signature = json::parse(outcome.answer)["signature"];
    // Comparing the whole text, and not just the field, shows that the answer has no member
    // besides the signature.
    EXPECT_EQ(outcome.answer, (json{{"signature", signature}}.dump()));

    // The recipient's account was created in the same transaction; both parties' rows are fresh.
    EXPECT_EQ(stored("sender", from)->raw_balance, 3'500'000);
    EXPECT_EQ(stored("recipient", to)->raw_balance, 1'500'000);
    EXPECT_EQ(stored("recipient", to)->origin, "transfer-sync");

    // The log row.
    // Every column as text, NULL as "NULL".
    std::string columns;
    // Casting to text lets one row reader fetch numbers and strings alike, and COALESCE makes NULL
    // a value that can be compared. The names are joined into the SELECT list in this order, which
    // the expected vector below must follow.
    for (const char* column : {"watched_address", "mint", "symbol", "network", "direction", "status", "amount",
                               "network_fee", "provider_fee", "native_fee_symbol", "token_decimals", "from_address",
                               "to_address", "internal", "raw_data", "note", "cluster"})
        columns += std::string(columns.empty() ? "" : ", ") + "COALESCE(CAST(" + column + " AS TEXT), 'NULL')";
    const auto row = m_db->query_one("SELECT " + columns + " FROM transactions WHERE tx_id = ?1", {signature},
                                     [](const sqlite::Row& r) -> Result<std::vector<std::string>, DbError> {
                                         std::vector<std::string> values;
                                         // 17 is the number of columns named above; adding one
                                         // there means changing this bound and the expected values
                                         // too.
                                         for (int i = 0; i < 17; ++i)
                                             values.push_back(TRY(r.text(i)));
                                         return values;
                                     });
    ASSERT_TRUE(row.ok()) << row.error().display();
    const std::string s = sender.pubkey().to_base58();
    // The sender appears twice, as the watched address and as the origin. The amount is in raw
    // units with its decimals in a column of its own, so 1500000 and 6 together mean 1.5 tokens.
    EXPECT_EQ(row.value(),
              (std::vector<std::string>{s, mint.mint.to_base58(), "TOK", "solana", "out", "success", "1500000", "5000",
                                        "0", "SOL", "6", s, recipient.pubkey().to_base58(), "0", "NULL", "NULL", "devnet"}));

    // The same input again: a second transaction into the now existing account, a second log row.
    outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, recipient.pubkey(), 1.5, 6));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    // Equal inputs must still make two distinct transactions. Under the same signature the chain
    // would count the second as the first, and the recipient would not reach 2 x 1,500,000.
    EXPECT_NE(json::parse(outcome.answer)["signature"], signature);
    EXPECT_EQ(stored("recipient", to)->raw_balance, 3'000'000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

// After the transfer only the two accounts it touched are read again, in one request, and only
// their rows are written: the rest of either party's accounts is neither read nor rewritten, and
// a recipient that is no wallet of the database gets no row.
TEST_F(AccountCommandTest, TransferReadsAgainOnlyTheAccountsItTouched) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair stranger = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    const auto mint = test_chain::create_mint(m_url, authority, 3, solana::spl_token_program_id());
    const auto kept_mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 9'000);
    const Pubkey kept = test_chain::mint_to_owner(m_url, authority, kept_mint, sender.pubkey(), 5);
    // Fills the database with mints that have nothing to do with the transfer. getMultipleAccounts
    // accepts at most 100 addresses, so a re-read covering these 150 could not fit the single
    // request checked below.
    for (int i = 0; i < 150; ++i)
        add_mint("M" + std::to_string(i), Keypair::generate().pubkey(), 0);
    ASSERT_EQ(invoke("sync_wallet_accounts", R"({"walletId":"sender"})").answer, "null");
    // A balance the chain changed behind the table's back stays as stored: the transfer did not touch it.
    send({solana::token::mint_to(kept_mint.token_program, kept_mint.mint, kept, authority.pubkey(), 1)}, authority);
    // Zeroes the time stamps, so that a row written again by the transfer stands out by a value
    // other than 0.
    exec("UPDATE accounts SET updated_at = 0");

    (void)test_chain::request_log(m_url, /*clear=*/true);
    const auto outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, stranger.pubkey(), 2.5, 3));
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stderr_text, "");

    const Pubkey to = solana::associated_token::address(stranger.pubkey(), mint.mint, mint.token_program);
    std::vector<nlohmann::json> after_send;
    bool sent = false;
    for (const auto& entry : test_chain::request_log(m_url)) {
        // These two calls belong to a full wallet or mint synchronization and are ruled out for
        // the whole command, before the send as well as after it.
        EXPECT_NE(entry["method"], "getTokenAccountsByOwner");
        EXPECT_NE(entry["method"], "getTokenSupply");
        // Collects what follows the send, leaving out the calls that merely wait for the
        // confirmation. `sent` is updated after this test, so the sendTransaction entry itself is
        // not collected.
        if (sent && entry["method"] != "getSignatureStatuses" && entry["method"] != "isBlockhashValid" &&
            entry["method"] != "getBlockHeight")
            after_send.push_back(entry);
        sent = sent || entry["method"] == "sendTransaction";
    }
    // ASSERT, because the next lines index the first element.
    ASSERT_EQ(after_send.size(), 1u);
    EXPECT_EQ(after_send[0]["method"], "getMultipleAccounts");
    // Both accounts travel in one request, the sender's first and the recipient's second.
    EXPECT_EQ(after_send[0]["params"][0], (json::array({from.to_base58(), to.to_base58()})));
    EXPECT_EQ(after_send[0]["params"][1]["encoding"], "jsonParsed");

    // 2.5 tokens at 3 decimals are 2,500 units, and 9,000 - 2,500 leaves 6,500.
    EXPECT_EQ(stored("sender", from)->raw_balance, 6'500);
    EXPECT_EQ(stored("sender", kept)->raw_balance, 5);
    // The one rewritten row is the sender's source account. The stranger is no wallet here, so its
    // account was read in the same request but is not stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE updated_at <> 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE ata_address = ?1", {to.to_base58()}), 0);
}

// Covers refusals at four depths: the amount check, the wallet lookup, the chain, and the decoding
// of the arguments. The stages differ accordingly.
TEST_F(AccountCommandTest, TransferRefusalsAndStages) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 10);
    const Pubkey recipient = Keypair::generate().pubkey();

    struct Case {
        double amount;
        int decimals;
        std::string expected;
    };
    // The rows move from plainly invalid amounts to ones that look valid but do not fit the
    // decimals. 1 token at 20 decimals would be 10^20 units, beyond the 64-bit maximum of about
    // 1.8 x 10^19; 0.4 at 0 decimals is less than half a unit; 1.5 at 0 decimals has no exact raw
    // amount.
    const Case cases[] = {
        {0, 0, "amount_ui must be > 0"},
        {-1, 0, "amount_ui must be > 0"},
        {1e300, 18, "amount_ui invalid for decimals"},
        {1, 20, "Internal error: decimals too large"},
        // Rounds to no unit at all: refused instead of sending an empty transfer.
        {0.4, 0, "Internal error: computed raw amount invalid"},
        // Once rounded up and sent as 2 tokens: the amount sent is the amount typed.
        {1.5, 0, "Internal error: amount_ui 1.5 has more fraction digits than decimals 0"},
    };
    (void)test_chain::request_log(m_url, /*clear=*/true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto outcome = invoke("account_transfer_tokens",
                              transfer_input("sender", from, mint.mint, recipient, c.amount, c.decimals));
        EXPECT_EQ(outcome.answer, c.expected);
        // The "error" stage is emitted even though nothing was sent: the amount is judged after
        // "starting", as part of the transfer's work.
        EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting", "account-transfer-progress:error"}));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
    // The log was cleared before the loop, so a sendTransaction found here would come from one of
    // the refused cases.
    for (const auto& entry : test_chain::request_log(m_url))
        EXPECT_NE(entry["method"], "sendTransaction") << "a refused amount reached the chain";

    auto outcome = invoke("account_transfer_tokens", transfer_input("ghost", from, mint.mint, recipient, 1, 0));
    EXPECT_EQ(outcome.answer, "Wallet not found: ghost");
    EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting"}));

    // The chain refuses a transfer from an account the sender does not own.
    const Pubkey foreign = test_chain::mint_to_owner(m_url, authority, mint, authority.pubkey(), 10);
    // `foreign` belongs to the authority, yet the sender signs. The amount and decimals are valid,
    // so the command goes as far as sending and the chain's own ownership check refuses it.
    outcome = invoke("account_transfer_tokens", transfer_input("sender", foreign, mint.mint, recipient, 1, 0));
    EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages.back(), "account-transfer-progress:error");

    // The array form with 7 of the 8 elements; like a missing key it fails in decoding, hence no
    // stages.
    outcome = invoke("account_transfer_tokens",
                     json{{"input", {"sender", "f", "m", "S", nullptr, "r", 1.0}}}.dump());
    EXPECT_EQ(outcome.answer,
              "invalid args `input` for command `account_transfer_tokens`: invalid length 7, expected struct "
              "TokenTransferInput with 8 elements");
    EXPECT_TRUE(outcome.stages.empty());
}

// The chain's refusals in words: which of the two accounts is frozen (the chain says only "the
// token account"), never labelled internal, the program logs kept behind the words; and decimals
// that are not the mint's are refused by the checked transfer instead of moving a power of ten
// more or less.
TEST_F(AccountCommandTest, TheChainsRefusalsNameTheFrozenAccountAndTheMintsDecimals) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair recipient = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    const auto mint = test_chain::create_mint(m_url, authority, 9, solana::spl_token_program_id(), authority.pubkey());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 5'000'000'000);
    const Pubkey to = test_chain::mint_to_owner(m_url, authority, mint, recipient.pubkey(), 1);
    // Frozen by an instruction sent directly to the chain and not through the freeze_account
    // command. The database therefore knows nothing of it, and the words about the frozen account
    // have to come from what the chain reports.
    const solana::Instruction freeze = solana::token::freeze_account(mint.token_program, to, mint.mint, authority.pubkey());
    const Keypair* signers[] = {&authority};
    ASSERT_TRUE(solana::sign_and_send(test_chain::client(m_url), std::span(&freeze, 1), signers, solana::SendTexts{}).ok());

    auto outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, recipient.pubkey(), 1, 9));
    EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
    // The sender's account is not frozen, so naming this address shows that the right one of the
    // two was picked.
    EXPECT_NE(outcome.answer.find("the recipient's token account " + to.to_base58() + " is frozen: the mint's freeze "
                                  "authority froze it"),
              std::string::npos)
        << outcome.answer;
    EXPECT_NE(outcome.answer.find("log messages:"), std::string::npos) << outcome.answer;
    EXPECT_EQ(outcome.stages.back(), "account-transfer-progress:error");

    // The list's 12 decimals for a mint of 9: 1 token would have moved 1,000.
    const Pubkey elsewhere = Keypair::generate().pubkey();
    // 0.001 at 12 decimals is 10^9 raw units, which on a mint of 9 decimals is one whole token,
    // 1,000 times what was typed. The source holds 5 x 10^9 units, so too low a balance cannot be
    // the cause of the refusal.
    outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, elsewhere, 0.001, 12));
    EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
    EXPECT_NE(outcome.answer.find("the decimals given are not the mint's"), std::string::npos) << outcome.answer;
    // Read from the chain and not from the table, to show that neither refused transfer moved a
    // unit. The parsed form gives the amount as a string, hence the comparison with text.
    const auto held = test_chain::client(m_url).request("getAccountInfo", json::array({from.to_base58(), {{"encoding", "jsonParsed"}}}));
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(held.value()["value"]["data"]["parsed"]["info"]["tokenAmount"]["amount"], "5000000000");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

// Once the transfer is confirmed the tokens have moved, so trouble in the bookkeeping must not
// turn the answer into a failure, which would invite sending again. It shows up as warning lines
// instead, and the stages run through to "done".
TEST_F(AccountCommandTest, WorkAfterTheTransferOnlyWarns) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair recipient = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 10);

    // The node fails the re-reading of the accounts the transfer touched (one request for both
    // parties), and the log row fails on its table.
    test_chain::fail_account(m_url, from, "rpc");
    exec("DROP TABLE transactions");
    auto outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, recipient.pubkey(), 4, 0));
    test_chain::fail_account(m_url, from);
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting", "account-transfer-progress:logging",
                                      "account-transfer-progress:done"}));
    // Both parties' accounts are re-read in one request, so its single failure appears twice, once
    // in a line for the sender and once in a line for the recipient.
    const std::string reread = "Internal error: get_multiple_accounts: RPC response error";
    const std::string sender_line = "warning: sync_wallet_accounts_to_db(sender " + sender.pubkey().to_base58() + ") failed: " + reread;
    const std::string recipient_line =
        "warning: sync_wallet_accounts_to_db(recipient " + recipient.pubkey().to_base58() + ") failed: " + reread;
    // The three checks fix the order of the lines as well: the sender's at the start, the
    // recipient's on a line of its own, the log row's at the end.
    EXPECT_EQ(outcome.stderr_text.rfind(sender_line, 0), 0u) << outcome.stderr_text;
    EXPECT_NE(outcome.stderr_text.find("\n" + recipient_line), std::string::npos) << outcome.stderr_text;
    EXPECT_TRUE(outcome.stderr_text.ends_with(
        "\nwarning: account_transfer_tokens DB log failed: SQLite failure: `no such table: transactions`\n"))
        << outcome.stderr_text;
    // Asks the chain itself: the 4 tokens arrived although nothing could be recorded.
    const auto balance = test_chain::client(m_url).get_token_accounts_by_owner(recipient.pubkey(),
                                                                                 solana::spl_token_program_id());
    EXPECT_EQ(balance.value().at(0).parsed["info"]["tokenAmount"]["amount"], "4");
}

TEST_F(AccountCommandTest, LogoutWhileConfirmingStillAnswersTheSignature) {
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair recipient = test_chain::funded_keypair(m_url);
    // The database is closed while the transfer waits for its transaction.
    auto running = start_held_transfer(sender, recipient);
    // start_held_transfer returned after the send was logged, so the wallet and its key were
    // already read; what is left, the confirmation and the bookkeeping, runs without a database.
    session::clear_session();
    // Exactly one transaction was held, the transfer's own; releasing it lets the waiting command
    // go on.
    ASSERT_EQ(test_chain::release_held(m_url), 1);

    const auto outcome = running.get();
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stages.back(), "account-transfer-progress:done");
    const std::string unsealed = "This App hasn't been unsealed yet. ??????\n";
    // The whole text is compared, so no further warning may appear. The log line says "skipped"
    // here, as there is no connection to write to, whereas a write that was tried and failed says
    // "failed".
    EXPECT_EQ(outcome.stderr_text,
              "warning: sync_wallet_accounts_to_db(sender " + sender.pubkey().to_base58() + ") failed: " + unsealed +
                  "warning: sync_wallet_accounts_to_db(recipient " + recipient.pubkey().to_base58() +
                  ") failed: " + unsealed +
                  "warning: account_transfer_tokens DB log skipped: TransactionManager::new() failed\n");
}

// The node stops answering once it took the transfer: the answer says the outcome is unknown
// (not that it failed), and the transfer's row is written once a settlement finds it finalized.
TEST_F(AccountCommandTest, ATransferWhoseOutcomeIsUnknownIsLoggedOnceSettled) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair sender = test_chain::funded_keypair(m_url);
    const Keypair recipient = test_chain::funded_keypair(m_url);
    add_wallet("sender", sender.pubkey().to_base58(), &sender);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, sender.pubkey(), 10);
    // Set after the minting above, whose transactions have to complete; from here the transfer is
    // taken by the node but not yet carried out.
    test_chain::set_transaction_mode(m_url, "hold");
    test_chain::set_send_faults(m_url, "close");

    auto outcome = invoke("account_transfer_tokens", transfer_input("sender", from, mint.mint, recipient.pubkey(), 3, 0));
    EXPECT_EQ(outcome.answer.rfind("send: outcome unknown for signature ", 0), 0u) << outcome.answer;
    EXPECT_TRUE(outcome.answer.ends_with("; look it up before sending again")) << outcome.answer;
    // No "error" stage: nothing says it failed.
    EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting"}));
    // Until the outcome is known the transfer must not appear as done. It waits in
    // pending_transfers with what its log row will need, such as the raw amount, decimals and
    // symbol.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_transfers WHERE amount = 3 AND token_decimals = 0 AND symbol = 'TOK'"), 1);

    test_chain::fail_next(m_url, 0);
    // The count of 1 proves that the transaction did reach the node although the caller got no
    // answer.
    ASSERT_EQ(test_chain::release_held(m_url), 1);
    const auto settled = invoke("settle_pending_transfers", "{}");
    EXPECT_EQ(settled.answer, R"({"logged":1,"dropped":0,"pending":0})");
    // The details match the original input, so the settlement, which is given no arguments, took
    // them from the pending row. With the next check this shows the row moved: one in
    // transactions, none left pending.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE mint = '" + mint.mint.to_base58() +
                    "' AND symbol = 'TOK' AND amount = 3 AND token_decimals = 0 AND provider_fee = 0 AND to_address = '" +
                    recipient.pubkey().to_base58() + "' AND cluster = 'devnet'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_transfers"), 0);
}

// Each command that sends, once the node took its transaction and a gateway answered 502 in its
// stead: the answer says the outcome is unknown (the chain did the work meanwhile), and no
// "error" stage says otherwise. A transfer stays among the pending transfers, every other send
// among the pending sends until a settlement finds it landed (a thaw of the account just frozen
// would be refused before that).
TEST_F(AccountCommandTest, AGatewayFailingAfterForwardingLeavesTheOutcomeUnknownWithoutAnErrorStage) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    add_wallet("authority", authority.pubkey().to_base58(), &authority);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const auto other_mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey held = test_chain::mint_to_owner(m_url, authority, mint, authority.pubkey(), 10);
    const Pubkey recipient = Keypair::generate().pubkey();
    const auto client = test_chain::client(m_url);
    // Byte 108 of a token account is its state, after the mint (32), the owner (32), the amount
    // (8) and the optional delegate (36); the value 2 means frozen.
    const auto frozen = [&] { return client.get_account_info(held).value()->data.at(108) == 2; };
    struct Case {
        const char* command;
        std::string arguments;
        const char* event;
        // Asked of the chain and not of the database, so it holds even while the command itself
        // reports an unknown outcome.
        std::function<bool()> done;  // what the chain shows once the transaction ran
    };
    // The order is part of the test: the thaw needs the account the freeze has just frozen, and
    // the transfer needs it thawed again, since it takes its 3 tokens from the same account.
    const Case cases[] = {
        {"create_account", create_input("authority", other_mint.mint), "account-create-progress",
         [&] { return client.get_account_info(solana::associated_token::address(authority.pubkey(), other_mint.mint,
                                                                                 solana::spl_token_program_id()))
                   .value()
                   .has_value(); }},
        {"freeze_account", freeze_args("authority", held, mint.mint), "account-freeze-progress", frozen},
        {"thaw_account", freeze_args("authority", held, mint.mint), "account-freeze-progress", [&] { return !frozen(); }},
        {"account_transfer_tokens", transfer_input("authority", held, mint.mint, recipient, 3, 0),
         "account-transfer-progress",
         [&] { return token_balance(recipient, mint.mint) == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        test_chain::answer_send_with(m_url, 502, R"({"jsonrpc":"2.0","error":{"message":"upstream reset"},"id":null})");
        const auto outcome = invoke(c.command, c.arguments);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.answer.rfind("send: outcome unknown for signature ", 0), 0u) << outcome.answer;
        // The scripted error has a message but no code, which the text shows as "?".
        EXPECT_NE(outcome.answer.find(": HTTP status 502: RPC response error ?: upstream reset; look it up before "
                                      "sending again"),
                  std::string::npos)
            << outcome.answer;
        EXPECT_EQ(outcome.stages, (Stages{std::string(c.event) + ":starting"}));
        // The work is done on the chain in spite of the 502, which is why the answer may not call
        // it failed.
        EXPECT_TRUE(c.done());
        if (std::string_view(c.command) != "account_transfer_tokens") {
            // Pressed again: refused with the signature of the one that may land, nothing sent.
            (void)test_chain::request_log(m_url, /*clear=*/true);
            // The prefix "send: outcome unknown for signature " is 36 characters long, so the
            // signature starts at index 36 and runs to the colon before "HTTP status". Changing
            // that wording means changing the number.
            const std::string signature = outcome.answer.substr(36, outcome.answer.find(':', 36) - 36);
            const auto again = invoke(c.command, c.arguments);
            EXPECT_EQ(again.answer.rfind("an earlier send may still land (", 0), 0u) << again.answer;
            EXPECT_NE(again.answer.find("(signature " + signature + ")"), std::string::npos) << again.answer;
            for (const auto& entry : test_chain::request_log(m_url))
                EXPECT_NE(entry["method"], "sendTransaction");
            // Still one row: the refused repetition added no pending send of its own.
            EXPECT_EQ(count("SELECT COUNT(*) FROM pending_sends"), 1);
            // Settling clears the pending send before the next turn of the loop; the thaw acts on
            // the account just frozen and would otherwise be refused.
            EXPECT_EQ(invoke("settle_pending_sends", "{}").answer, R"({"landed":1,"dropped":0,"pending":0})");
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_sends"), 0);
    // Transfers have their own table and their own settlement, which this test does not run, so
    // the row stays pending and the transactions table stays empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_transfers WHERE amount = 3 AND to_address = ?1", {recipient.to_base58()}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

// JSON numbers as a caller writes them: one that its double cannot tell from the amount beside it
// is refused before anything is sent, never rounded to its neighbour; an integer a double holds
// is sent exactly.
TEST_F(AccountCommandTest, AnAmountTheNumberCannotHoldExactlyIsRefusedBeforeAnythingIsSent) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    add_wallet("authority", authority.pubkey().to_base58(), &authority);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const auto fine = test_chain::create_mint(m_url, authority, 9, solana::spl_token_program_id());
    // The largest balance a token account can hold, so that a refusal below can be due to the
    // number and not to missing funds.
    const Pubkey from = test_chain::mint_to_owner(m_url, authority, mint, authority.pubkey(), UINT64_MAX);
    const Pubkey fine_from = test_chain::mint_to_owner(m_url, authority, fine, authority.pubkey(), UINT64_MAX);
    const Pubkey recipient = Keypair::generate().pubkey();
    // The input with `amount` spliced in as the caller wrote it.
    const auto input = [&](const Pubkey& source, const Pubkey& token, const std::string& amount, int decimals) {
        // The number goes in as text because a C++ double would already have been rounded before
        // it was written. The replaced text has to match the builder's output exactly: were it not
        // found, replace would throw.
        std::string text = transfer_input("authority", source, token, recipient, 0, decimals);
        const std::string placeholder = "\"amount_ui\":0.0";
        return text.replace(text.find(placeholder), placeholder.size(), "\"amount_ui\":" + amount);
    };
    struct Case {
        std::string text;  // the input
        std::string answer;
    };
    // 9007199254740993 is 2^53 + 1. Doubles there are 2 apart, so it reads as its neighbour ending
    // in 992, the number the answer quotes. In the second case doubles near 12,345,678 lie about
    // 1.9 x 10^-9 apart, wider than the 10^-9 of one raw unit, so two neighbouring amounts can
    // become the same double.
    const Case cases[] = {
        {input(from, mint.mint, "9007199254740993", 0),
         "Internal error: amount_ui 9007199254740992 at decimals 0 has more digits than a number holds exactly: the "
         "amount sent could differ from the one written"},
        {input(fine_from, fine.mint, "12345678.123456789", 9),
         "Internal error: amount_ui 12345678.12345679 at decimals 9 has more digits than a number holds exactly: the "
         "amount sent could differ from the one written"},
    };
    (void)test_chain::request_log(m_url, /*clear=*/true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto outcome = invoke("account_transfer_tokens", c.text);
        EXPECT_EQ(outcome.answer, c.answer);
        EXPECT_EQ(outcome.stages, (Stages{"account-transfer-progress:starting", "account-transfer-progress:error"}));
    }
    for (const auto& entry : test_chain::request_log(m_url))
        EXPECT_NE(entry["method"], "sendTransaction");
    // A refused amount leaves no pending row either, so a later settlement has nothing to look
    // for.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_transfers"), 0);

    // 2^53 - 1 is the last integer that no other integer shares its double with, so it marks the
    // accepted side of the limit.
    const auto sent = invoke("account_transfer_tokens", input(from, mint.mint, "9007199254740991", 0));
    ASSERT_TRUE(sent.ok) << sent.answer;
    // Nothing refused above reached this recipient, so its balance is exactly the one amount sent.
    EXPECT_EQ(token_balance(recipient, mint.mint), 9007199254740991u);
}

TEST_F(AccountCommandTest, LogRowKeepsTheClusterOfTheEndpointTheTransferWentTo) {
    // The transfer goes to the devnet URL; the page points the session at testnet while it waits.
    auto running = start_held_transfer(test_chain::funded_keypair(m_url), test_chain::funded_keypair(m_url));
    const std::string testnet = test_chain::new_url("testnet");
    // Called by its full name because inside pelmor::account::testing a plain `testing` means this
    // namespace. The session now names another cluster while the transfer still waits on the
    // first.
    ASSERT_TRUE(pelmor::testing::invoke_and_wait("set_rpc_url_cmd", json{{"url", testnet}}.dump()).answer->ok);
    // Released at m_url, the endpoint the transaction was sent to, not at the one the session has
    // now.
    ASSERT_EQ(test_chain::release_held(m_url), 1);

    const auto outcome = running.get();
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    // The two counts together leave no room for a testnet row: the cluster goes with the endpoint
    // used for sending, not with the session's setting at the time the row is written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE cluster = 'devnet'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

}  // namespace
}  // namespace pelmor::account::testing
