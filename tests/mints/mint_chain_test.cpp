// The on-chain mint commands through dispatch against the local test chain: the transaction each
// one sends, decoded and compared with the instructions it must hold; the mint read back from the
// chain; the account recorded after a creation; stages, answers and standard error.
#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account_fixture.h"
#include "testing/first_ready.h"
#include "platform/crypto/base64.h"

namespace pelmor::mint::testing {
namespace {

using account::testing::AccountChainTest;
using nlohmann::json;
using solana::Instruction;
using solana::Keypair;
using solana::Pubkey;
using Stages = std::vector<std::string>;

// Stage lists are compared whole, as event:stage in order. A creation that mints nothing goes from
// starting straight to done; db_upsert appears only with a supply, when there is a token account
// to record. After a known failure, error stands in place of done.
const Stages CREATE_PLAIN = {"mint-create-progress:starting", "mint-create-progress:done"};
const Stages CREATE_WITH_SUPPLY = {"mint-create-progress:starting", "mint-create-progress:db_upsert",
                                   "mint-create-progress:done"};
const Stages CREATE_FAILED = {"mint-create-progress:starting", "mint-create-progress:error"};
const Stages MORE_DONE = {"mint-more-progress:starting", "mint-more-progress:done"};
const Stages MORE_FAILED = {"mint-more-progress:starting", "mint-more-progress:error"};

// A mint account as the token programs lay it out (82 bytes, the same for Token-2022).
struct MintState {
    // The program that owns the account, taken from the account's own record and not from its 82
    // bytes of data.
    Pubkey owner;
    std::optional<Pubkey> mint_authority;
    uint64_t supply = 0;
    uint8_t decimals = 0;
    bool initialized = false;
    std::optional<Pubkey> freeze_authority;
};

// Joins eight bytes from `offset`, lowest byte first: F4 01 00 00 00 00 00 00 gives 0xF4 + (0x01
// << 8) = 500. The cast comes before the shift, since a byte promoted to int could not be shifted
// by up to 56 bits. `at` throws when the data ends early.
uint64_t read_u64(const std::vector<uint8_t>& data, size_t offset) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(data.at(offset + i)) << (8 * i);
    return value;
}

// An optional key takes 36 bytes: a four-byte tag, then 32 key bytes that are present even when
// the tag says none. The tag is 0 or 1 with its lowest byte first, so the first byte decides. The
// caller must supply all 36 bytes from `offset`.
std::optional<Pubkey> read_optional_key(const std::vector<uint8_t>& data, size_t offset) {
    if (data.at(offset) == 0)
        return std::nullopt;
    return Pubkey::from_bytes(std::span<const uint8_t, 32>(data.data() + offset + 4, 32));
}

// The instructions as a transaction paid by `payer` carries them: a key named twice takes the
// flags of both places, so the sent transaction is compared with the expected list compiled the
// same way.
std::vector<Instruction> as_sent(const std::vector<Instruction>& instructions, const Pubkey& payer) {
    return solana::Message::compile(instructions, payer, solana::Hash{}).value().decompile();
}

// Adds a client of its own for reading the test chain, so a check can look at what the chain holds
// and not just at the command's answer. A test sends a command with `run`, which empties the
// request log, then inspects the log with sent_transaction and the accounts with read_mint or
// token_balance. The log has to be inspected before the next `run`.
class MintChainTest : public AccountChainTest {
protected:
    void SetUp() override {
        AccountChainTest::SetUp();
        m_client.emplace(test_chain::client(m_url));
        // The lamports a creation must put into the new mint account, asked of the chain itself;
        // the expected create_account instruction carries the same figure.
        m_rent = m_client->get_minimum_balance_for_rent_exemption(solana::token::MINT_SIZE).value();
    }

    // A funded keypair stored as wallet `id` with its secret.
    Keypair wallet(const std::string& id) const {
        Keypair keys = test_chain::funded_keypair(m_url);
        add_wallet(id, keys.pubkey().to_base58(), &keys);
        return keys;
    }

    MintState read_mint(const Pubkey& mint) const {
        auto account = m_client->get_account_info(mint).value();
        EXPECT_TRUE(account.has_value());
        // EXPECT does not stop the test, so a missing account returns an empty state and the
        // caller's comparisons fail, without the empty optional being read.
        if (!account)
            return {};
        const auto& data = account->data;
        EXPECT_EQ(data.size(), 82u);
        // The mint authority fills bytes 0 to 35, the supply 36 to 43, the decimals 44, the
        // initialized flag 45 and the freeze authority 46 to 81, which makes 82.
        return MintState{account->owner, read_optional_key(data, 0), read_u64(data, 36), data.at(44), data.at(45) == 1,
                         read_optional_key(data, 46)};
    }
    // In a token account the amount follows the mint and the owner, 32 bytes each, hence offset
    // 64. A missing account counts as balance 0, so this can't tell it from an empty one.
    uint64_t token_balance(const Pubkey& account) const {
        auto info = m_client->get_account_info(account).value();
        return info ? read_u64(info->data, 64) : 0;
    }

    // The one transaction sent since the request log was last cleared.
    solana::Transaction sent_transaction() const {
        // The first parameter of sendTransaction is the whole signed transaction in base64, so the
        // checks see what the node received and not what the command says it sent.
        std::vector<solana::Transaction> sent;
        for (const auto& entry : test_chain::request_log(m_url))
            if (entry["method"] == "sendTransaction")
                sent.push_back(solana::Transaction::deserialize(
                                   crypto::base64_decode(entry["params"][0].get<std::string>()).value())
                                   .value());
        // A wrong count fails the test without ending it: with no send an empty transaction comes
        // back, with several the last one.
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? solana::Transaction{} : sent.back();
    }
    size_t requests() const { return test_chain::request_log(m_url).size(); }

    // Empties the request log first, so that sent_transaction and the send counts see this command
    // alone, then wraps `input` as the command's one argument. Commands with other arguments are
    // called through `invoke` directly, without this clearing.
    Outcome run(const std::string& command, const json& input) const {
        (void)test_chain::request_log(m_url, /*clear=*/true);
        return invoke(command, json{{"input", input}}.dump());
    }

    std::optional<solana::RpcClient> m_client;
    uint64_t m_rent = 0;
};

TEST_F(MintChainTest, CreationSendsTheListedInstructionsAndTheChainHoldsTheMint) {
    const Keypair signer = wallet("signer");
    const Pubkey freezer = Keypair::generate().pubkey();
    struct Case {
        const char* name;
        json fields;  // besides base58_secret
        // What the chain must show, however `fields` spells it: for the freeze authority an absent
        // member, a null and an empty text all come to nullopt, and for the supply an absent
        // member, a null and a 0 all come to nothing minted.
        bool token_2022;
        std::optional<Pubkey> freeze;
        uint64_t minted;
    };
    // 255 is the largest number the one-byte decimals field holds. The last case gives "2022 "
    // with a trailing blank and expects the classic program: this text is matched as it stands,
    // unlike the secret and the mint address, which other tests pass with blanks around them and
    // expect to work.
    const Case cases[] = {
        {"classic, no freeze, no supply", {{"decimals", 0}}, false, std::nullopt, 0},
        {"classic, freeze, supply",
         {{"decimals", 6}, {"initial_supply", 1000}, {"freeze_authority", freezer.to_base58()}, {"program", "classic"}},
         false, freezer, 1000},
        {"2022, freeze, supply 0",
         {{"decimals", 255}, {"initial_supply", 0}, {"freeze_authority", freezer.to_base58()}, {"program", "2022"}},
         true, freezer, 0},
        {"2022, no freeze, supply",
         {{"decimals", 9}, {"initial_supply", 5}, {"freeze_authority", ""}, {"recipient_owner", ""}, {"program", "2022"}},
         true, std::nullopt, 5},
        {"program text with a blank, null members",
         {{"decimals", 2}, {"initial_supply", nullptr}, {"freeze_authority", nullptr}, {"program", "2022 "}}, false,
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json input = c.fields;
        input["base58_secret"] = pelmor::testing::secret_base58(signer);
        const Outcome outcome = run("mint_create_onchain", input);
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        EXPECT_EQ(outcome.stderr_text, "");
        EXPECT_EQ(outcome.stages, c.minted > 0 ? CREATE_WITH_SUPPLY : CREATE_PLAIN);

        const auto answer = command::OrderedJson::parse(outcome.answer);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items())
            keys.push_back(key);
        // OrderedJson keeps the members in the order received, so this checks their order as well
        // as their names. All five are present in every case; the two that concern a supply are
        // null without one.
        EXPECT_EQ(keys, (std::vector<std::string>{"sig_create", "sig_mint_to", "mint", "recipient_ata", "program"}));
        const Pubkey program = c.token_2022 ? solana::token_2022_program_id() : solana::spl_token_program_id();
        // The input names no mint, so the test learns the new key from the answer and derives the
        // token account from it. The program is part of that derivation, which is why it has to be
        // settled first.
        const Pubkey mint = Pubkey::parse(answer["mint"].get<std::string>()).value();
        const Pubkey ata = solana::associated_token::address(signer.pubkey(), mint, program);
        EXPECT_EQ(answer["program"], program.to_base58());
        if (c.minted > 0) {
            // Both signatures are the same because creation and minting travel in one transaction:
            // either the mint exists with its whole supply, or nothing happened.
            EXPECT_EQ(answer["sig_mint_to"], answer["sig_create"]);
            EXPECT_EQ(answer["recipient_ata"], ata.to_base58());
        } else {
            EXPECT_TRUE(answer["sig_mint_to"].is_null());
            EXPECT_TRUE(answer["recipient_ata"].is_null());
        }

        // The one transaction: the signer pays, the new mint signs too, and the instructions are
        // exactly these.
        const solana::Transaction sent = sent_transaction();
        // The fee payer comes first in a message, and the new mint's own key must sign too for an
        // account to be created at its address.
        ASSERT_EQ(sent.signatures.size(), 2u);
        EXPECT_EQ(sent.signatures[0].to_base58(), answer["sig_create"]);
        EXPECT_EQ(sent.message.account_keys[0], signer.pubkey());
        std::vector<Instruction> expected = {
            solana::system::create_account(signer.pubkey(), mint, m_rent, 82, program),
            solana::token::initialize_mint2(program, mint, input["decimals"].get<uint8_t>(), signer.pubkey(), c.freeze),
        };
        // One byte for the instruction, one for the decimals, 32 for the mint authority and one
        // for the freeze option make 35; a freeze key adds 32, giving 67. The option is one byte
        // here, not the four of the stored account.
        EXPECT_EQ(expected[1].data.size(), c.freeze ? 67u : 35u);
        if (c.minted > 0) {
            // The order matters: the mint has to be initialized before a token account can be made
            // for it, and that account has to exist before tokens are minted into it.
            expected.push_back(solana::associated_token::create_idempotent(signer.pubkey(), ata, signer.pubkey(), mint,
                                                                           program));
            expected.push_back(solana::token::mint_to_checked(program, mint, ata, signer.pubkey(), c.minted,
                                                              input["decimals"].get<uint8_t>()));
        }
        EXPECT_EQ(sent.message.decompile(), as_sent(expected, signer.pubkey()));

        const MintState state = read_mint(mint);
        EXPECT_EQ(state.owner, program);
        EXPECT_EQ(state.mint_authority, signer.pubkey());
        EXPECT_EQ(state.freeze_authority, c.freeze);
        EXPECT_EQ(state.decimals, input["decimals"].get<uint8_t>());
        EXPECT_EQ(state.supply, c.minted);
        EXPECT_TRUE(state.initialized);

        // The signer is a wallet of the database: its new account is recorded, balance 0 until
        // the next synchronization, the program as its address.
        const auto row = stored("signer", ata);
        ASSERT_EQ(row.has_value(), c.minted > 0);
        if (row) {
            EXPECT_EQ(token_balance(ata), c.minted);
            EXPECT_EQ(row->mint_address, mint.to_base58());
            EXPECT_EQ(row->program, program.to_base58());
            EXPECT_EQ(row->raw_balance, 0);
            EXPECT_EQ(row->decimals, input["decimals"].get<int>());
            EXPECT_EQ(row->is_frozen, 0);
            EXPECT_EQ(row->origin, "internal");
        }
    }
    // Five mints were created and none is listed: adding one to the mints table is left to a
    // separate command, mint_create.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mints"), 0);
}

// The recording depends on the recipient, not on the signer. Of the three recipients one is in the
// database and two are not, the signer itself among these, so three successful creations leave
// exactly one row.
TEST_F(MintChainTest, OnlyTheDatabasesWalletsGetTheirAccountRecorded) {
    const Keypair signer = test_chain::funded_keypair(m_url);  // not a wallet of the database
    const Keypair member = Keypair::generate();
    add_wallet("member", member.pubkey().to_base58());  // watch-only is enough
    const Pubkey stranger = Keypair::generate().pubkey();

    for (const Pubkey& recipient : {member.pubkey(), stranger, signer.pubkey()}) {
        const Outcome outcome = run("mint_create_onchain", {{"base58_secret", pelmor::testing::secret_base58(signer)},
                                                            {"decimals", 3},
                                                            {"initial_supply", 7},
                                                            {"recipient_owner", recipient.to_base58()}});
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        EXPECT_EQ(outcome.stages, CREATE_WITH_SUPPLY);
        EXPECT_EQ(outcome.stderr_text, "");
        const auto answer = json::parse(outcome.answer);
        const Pubkey mint = Pubkey::parse(answer["mint"].get<std::string>()).value();
        const Pubkey ata = solana::associated_token::address(recipient, mint, solana::spl_token_program_id());
        EXPECT_EQ(answer["recipient_ata"], ata.to_base58());
        EXPECT_EQ(token_balance(ata), 7u);
        // Instruction 2 of the four creates the recipient's token account (0 creates the mint, 1
        // initializes it, 3 mints). Its accounts begin with payer, token account, owner and mint,
        // so entry 2 is the owner.
        EXPECT_EQ(sent_transaction().message.decompile()[2].accounts[2].pubkey, recipient);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'member' AND origin = 'internal'"), 1);
}

// The tokens are on the chain before the recording is tried, so a local failure can't undo them.
// The command still succeeds, goes through to the done stage and leaves one warning on standard
// error.
TEST_F(MintChainTest, AFailedRecordingIsAWarningWithoutTheSecret) {
    const Keypair signer = wallet("signer");
    exec("DROP TABLE accounts");
    // The command gets the secret wrapped in a tab and a newline and must strip them. The searches
    // below look for the bare text, which would be found inside the padded one too.
    const std::string secret = pelmor::testing::secret_base58(signer);
    const Outcome outcome =
        run("mint_create_onchain", {{"base58_secret", "\t" + secret + "\n"}, {"decimals", 0}, {"initial_supply", 1}});
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.stages, CREATE_WITH_SUPPLY);
    EXPECT_EQ(outcome.stderr_text,
              "warning: upsert_account_for_owner_pubkey after mint create failed: SQLite failure: `no such table: "
              "accounts`\n");
    EXPECT_EQ(outcome.stderr_text.find(secret), std::string::npos);
    EXPECT_EQ(outcome.answer.find(secret), std::string::npos);
}

// Each failure text begins with the step that failed, and error is the last stage. A creation asks
// for the rent first, while minting more starts with the blockhash, so one armed failure shows up
// as a different step in each.
TEST_F(MintChainTest, ChainFailuresComeAfterTheErrorStage) {
    const Keypair poor = Keypair::generate();  // holds nothing: the chain refuses the fee payer
    Outcome outcome = run("mint_create_onchain", {{"base58_secret", pelmor::testing::secret_base58(poor)}, {"decimals", 0}});
    EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages, CREATE_FAILED);
    EXPECT_EQ(outcome.answer.find(pelmor::testing::secret_base58(poor)), std::string::npos);

    const Keypair signer = wallet("signer");
    test_chain::fail_next(m_url, 1);
    outcome = run("mint_create_onchain", {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"decimals", 0}});
    EXPECT_EQ(outcome.answer.rfind("rent: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages, CREATE_FAILED);
    test_chain::fail_next(m_url, 1, "http");
    outcome = run("mint_mint_to_existing",
                  {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"mint", Keypair::generate().pubkey().to_base58()},
                   {"amount", 1}});
    EXPECT_EQ(outcome.answer.rfind("blockhash: ", 0), 0u) << outcome.answer;
    EXPECT_EQ(outcome.stages, MORE_FAILED);
}

// The node took the transaction and answered the send with its internal error: the outcome is
// unknown, not failed (the chain ran it), and no "error" stage says otherwise.
TEST_F(MintChainTest, AnUnknownOutcomeSendsNoErrorStage) {
    const Keypair signer = wallet("signer");
    // JSON-RPC's internal error inside an HTTP 200: a readable answer that still does not say
    // whether the transaction ran. That sets it apart from a refusal such as the unfunded signer's
    // in the test above, which is reported as a plain failure.
    const std::string node_error = R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error"},"id":1})";
    const auto unknown = [](const Outcome& outcome) {
        EXPECT_EQ(outcome.answer.rfind("send: outcome unknown for signature ", 0), 0u) << outcome.answer;
        EXPECT_TRUE(outcome.answer.ends_with(": RPC response error -32603: Internal error; look it up before sending again"))
            << outcome.answer;
    };

    test_chain::answer_send_with(m_url, 200, node_error);
    Outcome outcome = run("mint_create_onchain", {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"decimals", 2}});
    unknown(outcome);
    EXPECT_EQ(outcome.stages, (Stages{"mint-create-progress:starting"}));
    // The new mint is the transaction's second signer, and the chain holds it.
    const Pubkey created = sent_transaction().message.account_keys.at(1);
    EXPECT_TRUE(read_mint(created).initialized);

    const auto mint = test_chain::create_mint(m_url, signer, 0, solana::spl_token_program_id());
    test_chain::answer_send_with(m_url, 200, node_error);
    outcome = run("mint_mint_to_existing",
                  {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"mint", mint.mint.to_base58()}, {"amount", 7}});
    unknown(outcome);
    EXPECT_EQ(outcome.stages, (Stages{"mint-more-progress:starting"}));
    // The node answered with an error and yet the 7 tokens are there; a blind second send would
    // have made 14.
    EXPECT_EQ(read_mint(mint.mint).supply, 7u);
}

// After "outcome unknown" (the node held the transaction and dropped the connection), each on-chain
// mint command by the same signer for the same mint (any mint, for a creation) is refused with the
// first one's signature before anything reaches the node: both would land. The wallet's pending
// sends name it; the chain settles it on demand or at the next login, and the next one goes out.
TEST_F(MintChainTest, AnUnsettledSendHoldsTheNextOfItsKindBySameSignerUntilTheChainSettlesIt) {
    const Keypair signer = wallet("signer");
    const std::string secret = pelmor::testing::secret_base58(signer);
    const auto mint = test_chain::create_mint(m_url, signer, 0, solana::spl_token_program_id(), signer.pubkey());
    const std::string address = mint.mint.to_base58();
    struct Case {
        const char* command;
        json input;
        // `kind` and `subject` are what the pending row must say, and together with the signer
        // they describe what is held back. The subject is the mint's address, or empty for a
        // creation, whose mint has a new key each time; so one unsettled creation holds back any
        // other by that signer.
        const char* kind;
        std::string subject;
        std::string words;  // how the refusal names the held send
        bool by_demand;     // settled on demand, else by the login's settlement of every send
    };
    // The first address goes in with a leading blank and must be listed without it. The authority
    // change names the key that already is the freeze authority, so it can land twice and the end
    // of the round can repeat the same input.
    const Case cases[] = {
        {"mint_mint_to_existing", {{"base58_secret", secret}, {"mint", " " + address}, {"amount", 100}}, "mint_more",
         address, "minting more of mint " + address + " by this wallet", true},
        {"mint_create_onchain", {{"base58_secret", secret}, {"decimals", 0}}, "mint_create", "",
         "a mint's creation by this wallet", false},
        {"mint_set_mint_authority",
         {{"base58_secret", secret}, {"mint", address}, {"authority_type", "freeze"}, {"new_authority", signer.pubkey().to_base58()}},
         "mint_authority", address, "an authority change of mint " + address + " by this wallet", true},
    };
    // Adds 1 for each sendTransaction since the log was last emptied. As `run` empties it, each
    // use below counts the sends of the latest command and not those of the round.
    const auto sends = [&] {
        size_t sent = 0;
        for (const auto& entry : test_chain::request_log(m_url))
            sent += entry["method"] == "sendTransaction";
        return sent;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const uint64_t supply = read_mint(mint.mint).supply;
        // With these two settings the node keeps the transaction without running it and closes the
        // connection without an answer, so the send can still land later and the command can't
        // know.
        test_chain::set_transaction_mode(m_url, "hold");
        test_chain::set_send_faults(m_url, "close");
        const Outcome unknown = run(c.command, c.input);
        test_chain::fail_next(m_url, 0);
        const std::string head = "send: outcome unknown for signature ";
        // ASSERT, because the signature is cut out of this text: it runs from the end of `head` to
        // the next colon, and the checks that follow compare with it.
        ASSERT_EQ(unknown.answer.rfind(head, 0), 0u) << unknown.answer;
        const std::string signature = unknown.answer.substr(head.size(), unknown.answer.find(':', head.size()) - head.size());

        const Outcome listed = invoke("pending_sends_of_wallet", json{{"walletId", "signer"}}.dump());
        ASSERT_TRUE(listed.ok) << listed.answer;
        const json rows = json::parse(listed.answer);
        ASSERT_EQ(rows.size(), 1u) << rows;
        EXPECT_EQ(rows[0]["signature"], signature);
        EXPECT_EQ(rows[0]["kind"], c.kind);
        EXPECT_EQ(rows[0]["subject"], c.subject);

        const Outcome again = run(c.command, c.input);
        EXPECT_EQ(again.answer, "an earlier send may still land (" + c.words + "): its outcome is unknown (signature " +
                                    signature +
                                    "); no other such send is made until that one is settled (finalized, or expired "
                                    "without landing)");
        EXPECT_EQ(sends(), 0u) << "a second send left while the first could land";
        // Asking to settle does not free the signer while the chain has no verdict: not seen yet
        // isn't the same as unable to land.
        EXPECT_EQ(invoke("settle_pending_send", json{{"signature", signature}}.dump()).answer, R"("pending")");

        // Exactly one transaction was held, which confirms from the node's side that the refused
        // command sent none. The mode then goes back to normal so that the last send of the round
        // runs at once.
        ASSERT_EQ(test_chain::release_held(m_url), 1);
        test_chain::set_transaction_mode(m_url, "normal");
        if (c.by_demand) {
            EXPECT_EQ(invoke("settle_pending_send", json{{"signature", signature}}.dump()).answer, R"("landed")");
        } else {
            EXPECT_EQ(invoke("settle_pending_sends", "{}").answer, R"({"landed":1,"dropped":0,"pending":0})");
        }
        // Settled before: the chain still says how it ended.
        EXPECT_EQ(invoke("settle_pending_send", json{{"signature", signature}}.dump()).answer, R"("landed")");
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_sends"), 0);
        if (std::string_view(c.kind) == "mint_more") {
            EXPECT_EQ(read_mint(mint.mint).supply, supply + 100);  // the held mint landed once
        }

        // The same input as the refused attempt: it passes now, which shows that the unsettled
        // send was the only obstacle.
        const Outcome next = run(c.command, c.input);
        EXPECT_TRUE(next.ok) << next.answer;
        EXPECT_EQ(sends(), 1u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_sends"), 0);  // confirmed: nothing held
    }
    // Two mints of 100, the held one and the one after its settlement. The refused attempt added
    // nothing, and the other two kinds do not mint into it.
    EXPECT_EQ(read_mint(mint.mint).supply, 200u);
}

// A send whose blockhash expired while the node held it never ran: it is dropped and holds nothing.
TEST_F(MintChainTest, AHeldMintThatExpiredIsDroppedAndMintingGoesOn) {
    const Keypair signer = wallet("signer");
    const auto mint = test_chain::create_mint(m_url, signer, 0, solana::spl_token_program_id(), signer.pubkey());
    const json input = {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"mint", mint.mint.to_base58()}, {"amount", 5}};
    test_chain::set_transaction_mode(m_url, "drop");
    test_chain::set_send_faults(m_url, "close");
    const Outcome unknown = run("mint_mint_to_existing", input);
    test_chain::fail_next(m_url, 0);
    ASSERT_NE(unknown.answer.find("outcome unknown"), std::string::npos) << unknown.answer;
    test_chain::set_transaction_mode(m_url, "normal");
    // Not being found on the chain is no reason to drop the send while its blockhash is valid, as
    // it could still be included.
    EXPECT_EQ(invoke("settle_pending_sends", "{}").answer, R"({"landed":0,"dropped":0,"pending":1})");
    test_chain::expire_blockhashes(m_url);
    // A transaction with an expired blockhash can't be included any more, so only now is it
    // certain that sending again won't mint twice. The supply of 5 at the end, not 10, comes from
    // the second send alone.
    EXPECT_EQ(invoke("settle_pending_sends", "{}").answer, R"({"landed":0,"dropped":1,"pending":0})");
    EXPECT_EQ(read_mint(mint.mint).supply, 0u);
    EXPECT_TRUE(run("mint_mint_to_existing", input).ok);
    EXPECT_EQ(read_mint(mint.mint).supply, 5u);
}

// Two mints of one mint by its authority started at once, the node holding what it takes: only one
// reaches the node; the other is refused with its signature, and the supply grows once.
TEST_F(MintChainTest, OfTwoMintsStartedAtOnceByOneAuthorityOnlyOneIsSent) {
    const Keypair signer = wallet("signer");
    const auto mint = test_chain::create_mint(m_url, signer, 0, solana::spl_token_program_id(), signer.pubkey());
    const std::string input =
        json{{"input", {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"mint", mint.mint.to_base58()}, {"amount", 100}}}}
            .dump();
    // Held, so the command whose transaction the node takes can't finish before release_held is
    // called. The first future to be ready must then be the refused one.
    test_chain::set_transaction_mode(m_url, "hold");
    (void)test_chain::request_log(m_url, /*clear=*/true);
    // Each waits for the node a while before it keeps its send, so both have passed everything
    // before that when the first keeps it.
    test_chain::set_delay(m_url, std::chrono::milliseconds(200));
    // Not the fixture's `invoke`: standard error is captured by one caller at a time.
    const auto mint_more = [&] { return pelmor::testing::invoke_and_wait("mint_mint_to_existing", input); };
    // launch::async gives each call its own thread; a deferred call would start only in get, and
    // the two would run one after the other.
    std::array<std::future<pelmor::testing::InvokeOutcome>, 2> mints = {std::async(std::launch::async, mint_more),
                                                                         std::async(std::launch::async, mint_more)};
    // The refused one answers while the other waits for the node.
    const std::optional<size_t> refused = pelmor::testing::first_ready(mints, std::chrono::seconds(30));
    ASSERT_TRUE(refused);
    const auto second = mints[*refused].get();
    ASSERT_TRUE(second.answer && !second.answer->ok);
    EXPECT_EQ(second.answer->error.rfind("an earlier send may still land (minting more of mint ", 0), 0u)
        << second.answer->error;
    test_chain::set_delay(m_url, std::chrono::milliseconds(0));
    // The refusal can arrive before the other command's transaction has reached the node, so the
    // release is repeated until it lets something go, at most 1000 times with 10 ms between, about
    // 10 seconds.
    for (int spin = 0; spin < 1000 && test_chain::release_held(m_url) == 0; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    test_chain::set_transaction_mode(m_url, "normal");
    const auto first = mints[1 - *refused].get();
    ASSERT_TRUE(first.answer && first.answer->ok);
    // The refusal has to name the send that went out, since that signature is what a caller needs
    // to settle it.
    EXPECT_NE(second.answer->error.find("(signature " + first.answer->value["sig_mint_to"].get<std::string>() + ")"),
              std::string::npos)
        << second.answer->error;
    size_t sent = 0;
    for (const auto& entry : test_chain::request_log(m_url))
        sent += entry["method"] == "sendTransaction";
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(read_mint(mint.mint).supply, 100u);
}

// The guard fails closed: with its records unreadable nothing is minted.
TEST_F(MintChainTest, WithThePendingSendsUnreadableNothingIsMinted) {
    const Keypair signer = wallet("signer");
    const auto mint = test_chain::create_mint(m_url, signer, 0, solana::spl_token_program_id(), signer.pubkey());
    // The record is written before the send, so failing to write it stops the command with nothing
    // on its way. In the reverse order an unknown outcome could be left without a record, and
    // nothing would hold back a second mint.
    exec("DROP TABLE pending_sends");
    const Outcome refused = run("mint_mint_to_existing", {{"base58_secret", pelmor::testing::secret_base58(signer)},
                                                          {"mint", mint.mint.to_base58()},
                                                          {"amount", 100}});
    EXPECT_EQ(refused.answer,
              "the transaction was not sent: it could not be kept among the pending sends, where it must be while its "
              "outcome is unknown (SQLite failure: `no such table: pending_sends`)");
    EXPECT_EQ(refused.stages, MORE_FAILED);
    for (const auto& entry : test_chain::request_log(m_url))
        EXPECT_NE(entry["method"], "sendTransaction");
    EXPECT_EQ(read_mint(mint.mint).supply, 0u);
}

TEST_F(MintChainTest, MintingMoreByTheAuthorityOnly) {
    const Keypair authority = wallet("authority");
    // Funded, so it can pay the fee: what the chain refuses below is its lack of authority, not
    // its balance.
    const Keypair other = test_chain::funded_keypair(m_url);
    const Pubkey holder = Keypair::generate().pubkey();
    for (const bool is_2022 : {false, true}) {
        SCOPED_TRACE(is_2022 ? "Token-2022" : "SPL Token");
        const Pubkey program = is_2022 ? solana::token_2022_program_id() : solana::spl_token_program_id();
        const auto mint = test_chain::create_mint(m_url, authority, 6, program);
        const std::string address = mint.mint.to_base58();
        const json program_text = is_2022 ? json("2022") : json(nullptr);
        const Pubkey own_ata = solana::associated_token::address(authority.pubkey(), mint.mint, program);

        // Into the signer's own account, created by the same transaction; then again into it.
        for (int round = 1; round <= 2; ++round) {
            const Outcome outcome = run("mint_mint_to_existing", {{"base58_secret", pelmor::testing::secret_base58(authority)},
                                                                  {"mint", " " + address + "\n"},
                                                                  {"amount", 250},
                                                                  {"program", program_text}});
            ASSERT_TRUE(outcome.ok) << outcome.answer;
            EXPECT_EQ(outcome.stages, MORE_DONE);
            const auto answer = command::OrderedJson::parse(outcome.answer);
            // Dumps of ordered objects are compared, which fixes the members' order and excludes
            // any further member. The signature is copied from the answer here and checked against
            // the transaction below.
            EXPECT_EQ(answer.dump(), (command::OrderedJson{{"sig_mint_to", answer["sig_mint_to"]},
                                                           {"recipient_ata", own_ata.to_base58()}}
                                          .dump()));
            const solana::Transaction sent = sent_transaction();
            EXPECT_EQ(sent.signatures.size(), 1u);
            EXPECT_EQ(sent.signatures[0].to_base58(), answer["sig_mint_to"]);
            // The account creation is sent in the second round too: the idempotent form succeeds
            // on an existing account, where the plain one would fail. With no `decimals` argument
            // given, the instruction is the unchecked MintTo.
            EXPECT_EQ(sent.message.decompile(),
                      as_sent({solana::associated_token::create_idempotent(authority.pubkey(), own_ata,
                                                                           authority.pubkey(), mint.mint, program),
                               solana::token::mint_to(program, mint.mint, own_ata, authority.pubkey(), 250)},
                              authority.pubkey()));
            EXPECT_EQ(token_balance(own_ata), 250u * round);
        }

        // Into another owner's account: its address depends on the program.
        const Outcome outcome = run("mint_mint_to_existing", {{"base58_secret", pelmor::testing::secret_base58(authority)},
                                                              {"mint", address},
                                                              {"amount", 1},
                                                              {"program", program_text},
                                                              {"recipient_owner", holder.to_base58()}});
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        const Pubkey holder_ata = solana::associated_token::address(holder, mint.mint, program);
        EXPECT_NE(holder_ata, solana::associated_token::address(
                                  holder, mint.mint, is_2022 ? solana::spl_token_program_id() : solana::token_2022_program_id()));
        EXPECT_EQ(json::parse(outcome.answer)["recipient_ata"], holder_ata.to_base58());
        EXPECT_EQ(token_balance(holder_ata), 1u);

        // Another signer is refused by the chain; the program that does not own the mint too.
        const Outcome refused = run("mint_mint_to_existing",
                                    {{"base58_secret", pelmor::testing::secret_base58(other)}, {"mint", address}, {"amount", 5},
                                     {"program", program_text}});
        EXPECT_EQ(refused.answer.rfind("send: ", 0), 0u) << refused.answer;
        EXPECT_NE(refused.answer.find("the signer is not the mint's mint authority"), std::string::npos) << refused.answer;
        EXPECT_EQ(refused.stages, MORE_FAILED);
        const Outcome wrong_program = run("mint_mint_to_existing", {{"base58_secret", pelmor::testing::secret_base58(authority)},
                                                                    {"mint", address},
                                                                    {"amount", 5},
                                                                    {"program", is_2022 ? json(nullptr) : json("2022")}});
        EXPECT_EQ(wrong_program.answer.rfind("send: ", 0), 0u) << wrong_program.answer;
        // Two rounds of 250 and 1 for the holder make 501; the two refused requests for 5 added
        // nothing.
        EXPECT_EQ(read_mint(mint.mint).supply, 501u);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);  // minting more records nothing
}

// Minting more counted in the decimals the page names: the chain checks them (MintToChecked), so
// an entry listed with 12 decimals for a mint of 9 never mints a thousand times the amount.
TEST_F(MintChainTest, MintingMoreInNamedDecimalsIsCheckedByTheChain) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 9, solana::spl_token_program_id());
    const Pubkey own_ata = solana::associated_token::address(authority.pubkey(), mint.mint, mint.token_program);
    // 10^9 smallest units are one whole token at 9 decimals. Counted at 12 decimals, one token
    // would be 10^12 units, which this mint would show as 1000 tokens.
    const json input = {{"base58_secret", pelmor::testing::secret_base58(authority)}, {"mint", mint.mint.to_base58()}, {"amount", 1'000'000'000}};
    // `decimals` stands beside `input` and not inside it, so `run` can't be used and the log is
    // emptied here.
    const auto more = [&](int decimals) {
        (void)test_chain::request_log(m_url, /*clear=*/true);
        return invoke("mint_mint_to_existing", json{{"input", input}, {"decimals", decimals}}.dump());
    };

    const Outcome minted = more(9);
    ASSERT_TRUE(minted.ok) << minted.answer;
    EXPECT_EQ(minted.stages, MORE_DONE);
    EXPECT_EQ(sent_transaction().message.decompile(),
              as_sent({solana::associated_token::create_idempotent(authority.pubkey(), own_ata, authority.pubkey(),
                                                                   mint.mint, mint.token_program),
                       solana::token::mint_to_checked(mint.token_program, mint.mint, own_ata, authority.pubkey(),
                                                      1'000'000'000, 9)},
                      authority.pubkey()));
    EXPECT_EQ(read_mint(mint.mint).supply, 1'000'000'000u);

    const Outcome refused = more(12);
    // 12 fits the instruction's byte, so the command sends it and leaves the comparison with the
    // mint to the chain.
    EXPECT_EQ(refused.answer.rfind("send: ", 0), 0u) << refused.answer;
    EXPECT_NE(refused.answer.find("the decimals given are not the mint's"), std::string::npos) << refused.answer;
    EXPECT_EQ(refused.stages, MORE_FAILED);
    EXPECT_EQ(read_mint(mint.mint).supply, 1'000'000'000u);

    // The instruction holds the decimals in one byte, and 256 cut to a byte would be 0. The value
    // is refused before the starting stage, so there are no stages at all.
    const Outcome beyond = more(256);
    EXPECT_EQ(beyond.answer, "decimals: 256 is more than a mint can have (255)");
    EXPECT_TRUE(beyond.stages.empty());
}

TEST_F(MintChainTest, SettingChangingAndRemovingBothAuthorities) {
    const Keypair first = wallet("first");
    const Keypair second = test_chain::funded_keypair(m_url);
    const Pubkey freezer = Keypair::generate().pubkey();
    for (const bool is_2022 : {false, true}) {
        SCOPED_TRACE(is_2022 ? "Token-2022" : "SPL Token");
        const Pubkey program = is_2022 ? solana::token_2022_program_id() : solana::spl_token_program_id();
        const json program_text = is_2022 ? json("2022") : json("classic");
        const auto mint = test_chain::create_mint(m_url, first, 0, program, first.pubkey());
        const std::string address = mint.mint.to_base58();
        const auto change = [&](const Keypair& signer, const char* type, const json& new_authority) {
            return run("mint_set_mint_authority", {{"base58_secret", pelmor::testing::secret_base58(signer)},
                                                   {"mint", address},
                                                   {"authority_type", type},
                                                   {"new_authority", new_authority},
                                                   {"program", program_text}});
        };
        const auto mint_more = [&](const Keypair& signer) {
            return run("mint_mint_to_existing",
                       {{"base58_secret", pelmor::testing::secret_base58(signer)}, {"mint", address}, {"amount", 1},
                        {"program", program_text}});
        };

        // The freeze authority moves to another key: one SetAuthority, the signer paying.
        Outcome outcome = change(first, "freeze", freezer.to_base58());
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        EXPECT_EQ(outcome.answer, "null");
        EXPECT_TRUE(outcome.stages.empty());
        EXPECT_EQ(sent_transaction().message.decompile(),
                  as_sent({solana::token::set_authority(program, mint.mint, solana::token::AuthorityType::FreezeAccount,
                                                        freezer, first.pubkey())},
                          first.pubkey()));
        EXPECT_EQ(read_mint(mint.mint).freeze_authority, freezer);

        // The mint authority moves to `second`: the old one can no longer mint, the new one can.
        outcome = change(second, "mint", first.pubkey().to_base58());
        // The signer is not the mint authority, so the chain refuses, even though the change would
        // leave the authority where it is.
        EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;
        ASSERT_TRUE(change(first, "mint", second.pubkey().to_base58()).ok);
        // One byte for the instruction, one for the authority type, one saying that a key follows
        // and the 32 bytes of the key make 35.
        EXPECT_EQ(sent_transaction().message.decompile()[0].data.size(), 35u);
        EXPECT_EQ(read_mint(mint.mint).mint_authority, second.pubkey());
        EXPECT_EQ(mint_more(first).answer.rfind("send: ", 0), 0u);
        ASSERT_TRUE(mint_more(second).ok);

        // A program that does not own the mint is refused by the network.
        outcome = run("mint_set_mint_authority", {{"base58_secret", pelmor::testing::secret_base58(second)},
                                                  {"mint", address},
                                                  {"authority_type", "mint"},
                                                  {"program", is_2022 ? json(nullptr) : json("2022")}});
        // The removal that follows is signed by `second` and succeeds only if it still holds the
        // mint authority, so it also proves that this refused request changed nothing.
        EXPECT_EQ(outcome.answer.rfind("send: ", 0), 0u) << outcome.answer;

        // Removing the mint authority fixes the supply; a blank new authority removes too.
        outcome = change(second, "mint", nullptr);
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        // 6 is SetAuthority, 0 selects the mint authority, and the last 0 says that no key
        // follows: 3 bytes where a transfer to another key takes 35.
        EXPECT_EQ(sent_transaction().message.decompile()[0].data, (std::vector<uint8_t>{6, 0, 0}));
        EXPECT_EQ(mint_more(second).answer.rfind("send: ", 0), 0u);

        // A new authority of blanks only removes as well.
        const auto mint2 = test_chain::create_mint(m_url, first, 0, program, first.pubkey());
        outcome = run("mint_set_mint_authority", {{"base58_secret", pelmor::testing::secret_base58(first)},
                                                  {"mint", mint2.mint.to_base58()},
                                                  {"authority_type", "freeze"},
                                                  {"new_authority", "   "},
                                                  {"program", program_text}});
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        // The second byte is now 1, the freeze authority. A fresh mint was needed because the
        // first one's freeze authority had moved to `freezer`, whose secret is not used here.
        EXPECT_EQ(sent_transaction().message.decompile()[0].data, (std::vector<uint8_t>{6, 1, 0}));
        const MintState state = read_mint(mint2.mint);
        EXPECT_EQ(state.freeze_authority, std::nullopt);
        EXPECT_EQ(state.mint_authority, first.pubkey());
        EXPECT_EQ(read_mint(mint.mint).mint_authority, std::nullopt);
        // The one token that `second` minted while it held the authority; the attempts by `first`
        // and after the removal added none.
        EXPECT_EQ(read_mint(mint.mint).supply, 1u);
    }
}

TEST_F(MintChainTest, OnchainInformationAndTheListsSupplies) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const auto six = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    test_chain::mint_to_owner(m_url, authority, six, authority.pubkey(), 1'500'000);
    const auto none = test_chain::create_mint(m_url, authority, 0, solana::token_2022_program_id());

    Outcome outcome = invoke("mint_get_onchain_info", json{{"mintAddress", "  " + six.mint.to_base58() + "\n"}}.dump());
    // 1,500,000 smallest units at 6 decimals are 1,500,000 / 10^6 = 1.5 whole tokens. The raw
    // supply is a text, which keeps every digit of a 64-bit amount even for a reader that stores
    // numbers as doubles.
    EXPECT_EQ(outcome.answer, R"({"mint":")" + six.mint.to_base58() +
                                  R"(","supply_raw":"1500000","decimals":6,"ui_amount":1.5})");
    outcome = invoke("mint_get_onchain_info", json{{"mintAddress", none.mint.to_base58()}}.dump());
    EXPECT_EQ(outcome.answer, R"({"mint":")" + none.mint.to_base58() + R"(","supply_raw":"0","decimals":0,"ui_amount":0.0})");
    // A wallet's address is a well-formed key but no mint, so it passes the parsing and fails at
    // the chain call, whose name begins the error.
    outcome = invoke("mint_get_onchain_info", json{{"mintAddress", authority.pubkey().to_base58()}}.dump());
    EXPECT_EQ(outcome.answer.rfind("get_token_supply: ", 0), 0u) << outcome.answer;
    // Before any database is unsealed.
    session::clear_session();
    session::set_session_rpc_url(m_url);
    outcome = invoke("mint_get_onchain_info", json{{"mintAddress", six.mint.to_base58()}}.dump());
    EXPECT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_TRUE(outcome.stages.empty());
}

TEST_F(MintChainTest, TheListCarriesEachMintsRawSupply) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const auto six = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    test_chain::mint_to_owner(m_url, authority, six, authority.pubkey(), 1'000'000);
    const auto other = test_chain::create_mint(m_url, authority, 2, solana::token_2022_program_id());
    // Entered out of order, and with two addresses that are not mints: gamma's is a wallet and
    // delta's is no key at all. mint_create accepts them, so the list has to cope with such
    // entries.
    for (const auto& [symbol, address, decimals] :
         {std::tuple{"beta", six.mint.to_base58(), 12}, std::tuple{"Alpha", other.mint.to_base58(), 2},
          std::tuple{"gamma", authority.pubkey().to_base58(), 0}, std::tuple{"delta", std::string(" ") + "x", 1}}) {
        ASSERT_TRUE(invoke("mint_create", json{{"symbol", symbol}, {"address", address}, {"decimals", decimals}}.dump()).ok);
    }
    const Outcome outcome = invoke("mints_load_with_supply", "{}");
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    const json list = json::parse(outcome.answer);
    // A mint without a supply says why; one with a supply carries the decimals the chain reports,
    // whatever the list's entry says (beta was listed with 12 for a mint of 6).
    std::vector<std::string> summary;
    // One text per entry: symbol, listed decimals, supply, the reason for a missing supply, the
    // chain's decimals. dump writes an absent value as the word null, so it shows in the
    // comparison.
    for (const auto& entry : list)
        summary.push_back(entry["symbol"].get<std::string>() + " " + entry["decimals"].dump() + " " +
                          entry["supply"].dump() + " " + entry["supply_error"].dump() + " " +
                          entry["chain_decimals"].dump());
    // The entries come sorted by symbol. beta's supply is the raw 1,000,000, scaled neither by the
    // listed 12 nor by the chain's 6. Alpha's 0.0 without an error is a real result, unlike the
    // null of delta and gamma, whose failures stay with their own entries and leave the command
    // successful.
    EXPECT_EQ(summary, (std::vector<std::string>{
                           "Alpha 2 0.0 null 2", "beta 12 1000000.0 null 6",
                           R"(delta 1 null "invalid public key: Invalid Base58 string" null)",
                           R"(gamma 0 null "RPC response error -32602: Invalid param: not a Token mint" null)"}));

    // A node that cannot be reached: every supply's reason says so.
    test_chain::fail_next(m_url, 10, "close");
    const Outcome unreachable = invoke("mints_load_with_supply", "{}");
    test_chain::fail_next(m_url, 0);
    ASSERT_TRUE(unreachable.ok) << unreachable.answer;
    for (const auto& entry : json::parse(unreachable.answer)) {
        SCOPED_TRACE(entry.dump());
        EXPECT_TRUE(entry["supply"].is_null());
        // delta's address can't be parsed as a key, so its reason is not expected to be about the
        // request.
        if (entry["symbol"] != "delta") {
            EXPECT_TRUE(entry["supply_error"].get<std::string>().starts_with("error sending request: "));
        }
    }
}

}  // namespace
}  // namespace pelmor::mint::testing
