#include "platform/solana/transaction.h"

#include <gtest/gtest.h>

#include "platform/crypto/base58.h"
#include "platform/crypto/base64.h"
#include "testing/keys.h"

namespace pelmor::solana {
namespace {

// The same fill gives the same keypair on each run, so tests can name keys by number.
Keypair keypair_from_byte(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return Keypair::from_seed(seed);
}

TEST(Keypair, FromBase58MatchesReference) {
    // Keypair of the seed 1..32, as @solana/web3.js writes it.
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < 32; ++i)
        seed[i] = static_cast<uint8_t>(i + 1);
    const Keypair from_seed = Keypair::from_seed(seed);
    EXPECT_EQ(from_seed.pubkey().to_base58(), "9C6hybhQ6Aycep9jaUnP6uL9ZYvDjUp1aSkFWPUFJtpj");
    auto parsed = Keypair::from_base58(testing::secret_base58(from_seed));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->pubkey(), from_seed.pubkey());
}

TEST(Keypair, RefusesBadKeysWithoutEchoingThem) {
    const Keypair a = keypair_from_byte(1);
    const Keypair b = keypair_from_byte(2);
    std::vector<uint8_t> mismatched(a.secret_bytes().begin(), a.secret_bytes().end());
    // Keeps the secret half of a and puts the public key of b over the last 32 bytes. Length and
    // alphabet stay valid, so comparing the two halves is what must refuse it.
    std::copy(b.pubkey().bytes.begin(), b.pubkey().bytes.end(), mismatched.begin() + 32);
    const std::string mismatched_text = crypto::base58_encode(mismatched);
    const std::string short_text = crypto::base58_encode(std::span(mismatched).first(32));
    // The digit 0 is not in the Base58 alphabet, so the third text fails in decoding. A leading 1
    // stands for one zero byte, so 89 of them would be 89 bytes, while 64 bytes never need more
    // than 88 characters.
    const std::pair<std::string, std::string> cases[] = {
        {mismatched_text, "keypair public key does not match its secret key"},
        {short_text, "keypair must be 64 bytes"},
        {mismatched_text + "0", "Invalid Base58 string"},
        {std::string(89, '1'), "keypair must be 64 bytes"},
        {std::string(256 * 1024, 'z'), "keypair must be 64 bytes"},  // refused unread, not decoded
    };
    for (const auto& [text, error] : cases) {
        auto parsed = Keypair::from_base58(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, error);
        // Error texts can end up in logs, so not even the first ten characters of a secret may
        // appear in them.
        EXPECT_EQ(parsed.error().message.find(text.substr(0, 10)), std::string::npos);
    }
}

TEST(Message, CompileOrdersGroupsAndMergesFlags) {
    const Keypair payer = keypair_from_byte(1);
    const Keypair other_signer = keypair_from_byte(2);
    const Pubkey readonly_account = keypair_from_byte(3).pubkey();
    const Pubkey writable_account = keypair_from_byte(4).pubkey();
    const Pubkey program = keypair_from_byte(5).pubkey();
    // The payer appears later as a read-only non-signer; the read-only account later turns writable.
    const Instruction first{program,
                            {AccountMeta::readonly(readonly_account), AccountMeta::readonly_signer(other_signer.pubkey()),
                             AccountMeta::readonly(payer.pubkey())},
                            {1}};
    const Instruction second{program, {AccountMeta::writable(readonly_account), AccountMeta::writable(writable_account)}, {2, 3}};
    const Instruction instructions[] = {first, second};
    Hash blockhash;
    blockhash.bytes.fill(9);
    auto message = Message::compile(instructions, payer.pubkey(), blockhash).value();

    // The account of seed 3 joins the writable non-signers because the second instruction asks for
    // write access, and precedes that of seed 4 because it appeared first.
    const std::vector<Pubkey> expected_keys{payer.pubkey(), other_signer.pubkey(), readonly_account, writable_account, program};
    EXPECT_EQ(message.account_keys, expected_keys);
    // Two signers, one of them read-only, and one read-only non-signer, the program. The other two
    // of the five keys are thereby writable non-signers.
    EXPECT_EQ(message.header, (MessageHeader{2, 1, 1}));
    EXPECT_EQ(message.instructions[0].program_id_index, 4);
    EXPECT_EQ(message.instructions[0].accounts, (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(message.instructions[1].accounts, (std::vector<uint8_t>{2, 3}));

    // Round trip through the wire format keeps every instruction, with merged flags.
    const Keypair* signers[] = {&payer, &other_signer};
    auto transaction = Transaction::sign(message, signers).value();
    EXPECT_TRUE(transaction.verify());
    auto parsed = Transaction::deserialize(crypto::base64_decode(transaction.to_base64()).value()).value();
    EXPECT_TRUE(parsed.verify());
    const auto decompiled = parsed.message.decompile();
    ASSERT_EQ(decompiled.size(), 2u);
    // Flags belong to a key for the whole message, so the first instruction comes back with more
    // rights than it asked for: its read-only account is writable and its plain mention of the
    // payer is a writable signer.
    EXPECT_EQ(decompiled[0].accounts[0], AccountMeta::writable(readonly_account));
    EXPECT_EQ(decompiled[0].accounts[2], AccountMeta::writable_signer(payer.pubkey()));
    // Equal as a whole because the flags of the second instruction already were the merged ones.
    EXPECT_EQ(decompiled[1], second);
}

TEST(Transaction, SignRefusesMissingAndForeignSigners) {
    const Keypair payer = keypair_from_byte(1);
    const Keypair stranger = keypair_from_byte(2);
    const Instruction transfer = system::transfer(payer.pubkey(), stranger.pubkey(), 5);
    auto message = Message::compile(std::span(&transfer, 1), payer.pubkey(), Hash{}).value();
    // The stranger is the recipient, so its key is in the message but not among the required
    // signers. This error takes precedence over the payer's missing signature.
    const Keypair* none[] = {&stranger};
    EXPECT_EQ(Transaction::sign(message, none).error().message, "keypair-pubkey mismatch");
    EXPECT_EQ(Transaction::sign(message, {}).error().message, "not enough signers");
}

TEST(Transaction, DeserializeRefusesTruncatedBytes) {
    const Keypair payer = keypair_from_byte(1);
    const Instruction transfer = system::transfer(payer.pubkey(), keypair_from_byte(2).pubkey(), 5);
    const Keypair* signers[] = {&payer};
    const auto wire = Transaction::build_and_sign(std::span(&transfer, 1), signers, Hash{}).value().serialize();
    // Steps of 7 bytes sample cuts across the whole wire form without trying all lengths; the
    // streamed cut tells which length was accepted.
    for (size_t cut = 0; cut < wire.size(); cut += 7)
        EXPECT_FALSE(Transaction::deserialize(std::span(wire).first(cut)).ok()) << cut;
    auto extended = wire;
    extended.push_back(0);
    EXPECT_FALSE(Transaction::deserialize(extended).ok());
}

TEST(Instructions, LayoutsByteForByte) {
    const Pubkey a = keypair_from_byte(1).pubkey(), b = keypair_from_byte(2).pubkey(), c = keypair_from_byte(3).pubkey();
    const Pubkey& program = spl_token_program_id();
    // Tag 3, then the amount in eight little-endian bytes; zero and the maximum show that the
    // width is fixed.
    EXPECT_EQ(token::transfer(program, a, b, c, 0).data, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(token::transfer(program, a, b, c, UINT64_MAX).data,
              (std::vector<uint8_t>{3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    // The system program has a four-byte tag where the token program has one byte. The amount
    // 0x0102 becomes 2, 1 and six zeros.
    EXPECT_EQ(system::transfer(a, b, 0x0102).data, (std::vector<uint8_t>{2, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}));
    // Tag 4, lamports 8, space 8 and owner 32 bytes make 52.
    EXPECT_EQ(system::create_account(a, b, 1, 82, program).data.size(), 52u);
    // Tag, decimals, a 32-byte mint authority and an option byte make 35; a freeze authority adds
    // 32. The option byte sits at 1 + 1 + 32 = 34.
    EXPECT_EQ(token::initialize_mint2(program, a, 6, b, std::nullopt).data.size(), 35u);
    EXPECT_EQ(token::initialize_mint2(program, a, 6, b, c).data.size(), 67u);
    EXPECT_EQ(token::initialize_mint2(program, a, 6, b, c).data[34], 1);
    // Option byte 0 ends the data when no new authority is given; with one, the size is 3 + 32 =
    // 35.
    EXPECT_EQ(token::set_authority(program, a, token::AuthorityType::FreezeAccount, std::nullopt, b).data,
              (std::vector<uint8_t>{6, 1, 0}));
    EXPECT_EQ(token::set_authority(program, a, token::AuthorityType::MintTokens, c, b).data.size(), 35u);
    EXPECT_EQ(token::freeze_account(program, a, b, c).data, std::vector<uint8_t>{10});
    EXPECT_EQ(token::thaw_account(program, a, b, c).data, std::vector<uint8_t>{11});
    EXPECT_EQ(token::mint_to(program, a, b, c, 1).data, (std::vector<uint8_t>{7, 1, 0, 0, 0, 0, 0, 0, 0}));
    const auto create = associated_token::create_idempotent(a, b, c, a, program);
    EXPECT_EQ(create.data, std::vector<uint8_t>{1});
    // The program finds accounts by position, so order matters. Key a is passed twice and keeps
    // two entries with their own flags; merging is left to Message::compile.
    const std::vector<AccountMeta> expected{AccountMeta::writable_signer(a), AccountMeta::writable(b),
                                            AccountMeta::readonly(c), AccountMeta::readonly(a),
                                            AccountMeta::readonly(system_program_id()),
                                            AccountMeta::readonly(program)};
    EXPECT_EQ(create.accounts, expected);
}

TEST(Instructions, MintToLayoutOfTheTokenPrograms) {
    const Pubkey mint = keypair_from_byte(1).pubkey(), destination = keypair_from_byte(2).pubkey(),
                 authority = keypair_from_byte(3).pubkey();
    const auto ix = token::mint_to(token_2022_program_id(), mint, destination, authority, 0x0102030405060708ULL);
    EXPECT_EQ(ix.program_id, token_2022_program_id());
    EXPECT_EQ(ix.data, (std::vector<uint8_t>{7, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ix.accounts, (std::vector<AccountMeta>{AccountMeta::writable(mint), AccountMeta::writable(destination),
                                                     AccountMeta::readonly_signer(authority)}));
    // MintToChecked (14): the same accounts, the mint's decimals after the amount.
    const auto checked = token::mint_to_checked(token_2022_program_id(), mint, destination, authority, 0x0102030405060708ULL, 9);
    EXPECT_EQ(checked.data, (std::vector<uint8_t>{14, 8, 7, 6, 5, 4, 3, 2, 1, 9}));
    EXPECT_EQ(checked.accounts, ix.accounts);
}

TEST(TokenProgram, ChoiceByTextIdsAndTheirAccounts) {
    EXPECT_EQ(token_program_id(TokenProgram::Classic).to_base58(), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    EXPECT_EQ(token_program_id(TokenProgram::Token2022).to_base58(), "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb");
    EXPECT_EQ(token_program_from_text("2022"), TokenProgram::Token2022);
    EXPECT_EQ(token_program_id(std::optional<std::string>("2022")), token_2022_program_id());
    EXPECT_EQ(token_program_id(std::optional<std::string>()), spl_token_program_id());
    // The match is exact, without trimming or aliases, and an unknown text selects the classic
    // program instead of giving an error.
    for (const char* other : {" 2022", "2022 ", "classic", "", "Token2022"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(token_program_from_text(other), TokenProgram::Classic);
        EXPECT_EQ(token_program_id(std::optional<std::string>(other)), spl_token_program_id());
    }
    // The texts and the keys of the well-known addresses are one.
    EXPECT_EQ(spl_token_program_id().to_base58(), SPL_TOKEN_PROGRAM_ADDRESS);
    EXPECT_EQ(token_2022_program_id().to_base58(), TOKEN_2022_PROGRAM_ADDRESS);
    EXPECT_EQ(native_mint_id().to_base58(), NATIVE_MINT_ADDRESS);

    const auto owner = Pubkey::parse("9C6hybhQ6Aycep9jaUnP6uL9ZYvDjUp1aSkFWPUFJtpj").value();
    const Pubkey& classic_program = token_program_id(TokenProgram::Classic);
    const Pubkey& t2022_program = token_program_id(TokenProgram::Token2022);
    // The token program id takes part in the derivation, so one owner and mint have a different
    // associated account under each program.
    const auto classic = associated_token::address(owner, native_mint_id(), classic_program);
    const auto t2022 = associated_token::address(owner, native_mint_id(), t2022_program);
    EXPECT_NE(classic, t2022);
    // A derived address must lie off the curve, so that no private key exists for it.
    EXPECT_FALSE(classic.is_on_curve());
    EXPECT_EQ(classic, associated_token::address(owner, native_mint_id(), classic_program));

    const auto transfer = token::transfer(t2022_program, classic, t2022, owner, 42);
    EXPECT_EQ(transfer.program_id, t2022_program);
    const std::vector<AccountMeta> accounts{AccountMeta::writable(classic), AccountMeta::writable(t2022),
                                            AccountMeta::readonly_signer(owner)};
    EXPECT_EQ(transfer.accounts, accounts);
    EXPECT_EQ(transfer.data, (std::vector<uint8_t>{3, 42, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace pelmor::solana
