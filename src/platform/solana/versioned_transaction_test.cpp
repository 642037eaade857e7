/*
 * Checks that transactions in both message formats survive reading, signing and writing byte for
 * byte, and that malformed bytes are refused. The version 0 tests start from a fixture produced by
 * another library, so parsing and signing are compared with independent results. The legacy test
 * builds its wire through `Message` and `Transaction`, and hands the signed bytes back to
 * `Transaction` for verification. The refusal tests either damage a copy of the fixture or
 * serialize a small message built by hand.
 */
#include "platform/solana/versioned_transaction.h"

#include <gtest/gtest.h>

#include "platform/solana/instruction.h"
#include "testing/hex.h"

namespace pelmor::solana {
namespace {

using testing::hex;

// The seed is one byte repeated 32 times, so the same fill gives the same key on each run. The
// fixture's keys come from such seeds, which is why expectations can derive them here.
Keypair keypair_from_byte(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return Keypair::from_seed(seed);
}

// An unsigned version 0 transaction from @solana/web3.js 1.x: fee payer seed 1, second signer
// seed 2, blockhash of 32 sevens, a system transfer and a program call that loads two of its
// accounts from a lookup table (key seed 9, addresses seeds 10, 11, 12).
constexpr std::string_view WEB3_V0_UNSIGNED =
    "02"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "80020002048a88e3dd7409f195fd52db2d3cba5d72ca6709bf1d94121bf3748801b40f6f5c8139770ea87d175f56a35466c34c7ecccb8d"
    "8a91b4ee37a25df60f5b8fc9b394000000000000000000000000000000000000000000000000000000000000000020828bf5c5bdcacb68"
    "4863336c202fb5599da48be5596615742170705beca9f70707070707070707070707070707070707070707070707070707070707070707"
    "02020201040c02000000050000000000000003030106050301020301fd1724385aa0c75b64fb78cd602fa1d991fdebf76b13c58ed702ea"
    "c835e9f6180200020101";
// web3.js's signature of that message by the seed-2 key.
constexpr std::string_view WEB3_SECOND_SIGNATURE =
    "a0803edb055e7df44ee6a7dbfc3d7542b08ebc2313fa8a9e44a8dd72a4f8d93a46f5480dd569380dae22c557c59da7653189d60766a8b954"
    "778b21ba5eb64105";

TEST(VersionedTransaction, ReadsAVersionZeroTransactionOfTheReferenceLibrary) {
    const auto wire = hex(WEB3_V0_UNSIGNED);
    auto transaction = VersionedTransaction::deserialize(wire);
    ASSERT_TRUE(transaction.ok()) << transaction.error().message;
    const VersionedMessage& message = transaction->message();
    EXPECT_EQ(message.version, MessageVersion::V0);
    EXPECT_EQ(message.header, (MessageHeader{2, 0, 2}));
    ASSERT_EQ(message.static_account_keys.size(), 4u);
    EXPECT_EQ(message.static_account_keys[0], keypair_from_byte(1).pubkey());
    EXPECT_EQ(message.static_account_keys[1], keypair_from_byte(2).pubkey());
    EXPECT_EQ(message.static_account_keys[2], system_program_id());
    ASSERT_EQ(message.address_table_lookups.size(), 1u);
    // With four static keys at indexes 0 to 3, this lookup's writable entries 0 and 2 become
    // message accounts 4 and 5, and its read-only entry 1 becomes account 6.
    EXPECT_EQ(message.address_table_lookups[0],
              (AddressTableLookup{keypair_from_byte(9).pubkey(), {0, 2}, {1}}));
    ASSERT_EQ(message.instructions.size(), 2u);
    // Account 1 is the second signer; 6 and 5 are loaded from the table, its entries 1 and 2.
    // Their order is the instruction's own and must survive parsing.
    EXPECT_EQ(message.instructions[1], (CompiledInstruction{3, {1, 6, 5}, {1, 2, 3}}));
    EXPECT_EQ(transaction->serialize(), wire);
    // The message starts after the one-byte signature count and two 64-byte slots, at offset 129.
    EXPECT_EQ(message.serialize(), std::vector<uint8_t>(wire.begin() + 1 + 2 * 64, wire.end()));
}

TEST(VersionedTransaction, SignsTheReceivedMessageInTheSignersOwnSlot) {
    const auto wire = hex(WEB3_V0_UNSIGNED);
    auto transaction = VersionedTransaction::deserialize(wire).value();
    ASSERT_TRUE(transaction.sign(keypair_from_byte(2)).ok());
    // Ed25519 signatures are deterministic, so the same key over the same message bytes must
    // reproduce the other library's signature exactly.
    EXPECT_EQ(std::vector<uint8_t>(transaction.signatures()[1].bytes.begin(), transaction.signatures()[1].bytes.end()),
              hex(WEB3_SECOND_SIGNATURE));
    EXPECT_TRUE(transaction.verify_signature(1));
    // The fee payer's slot stays as it came, and so do the message bytes.
    EXPECT_EQ(transaction.signatures()[0], Signature{});
    EXPECT_FALSE(transaction.verify_signature(0));
    const auto signed_wire = transaction.serialize();
    // Passing both end iterators makes a difference in length fail too, not just a differing byte.
    EXPECT_TRUE(std::equal(wire.begin() + 1 + 2 * 64, wire.end(), signed_wire.begin() + 1 + 2 * 64, signed_wire.end()));

    // Seed 9 is the lookup table's address. Being named in the message does not make it a required
    // signer.
    EXPECT_EQ(transaction.sign(keypair_from_byte(9)).error().message, "keypair-pubkey mismatch");
    // A key of the message that is not a signer does not get a slot either.
    EXPECT_FALSE(transaction.message().signer_index(system_program_id()).has_value());
}

TEST(VersionedTransaction, ReadsAndSignsLegacyTransactions) {
    const Keypair payer = keypair_from_byte(1);
    const Keypair cosigner = keypair_from_byte(2);
    // The funds leave the cosigner while the other key pays the fee, so the message requires two
    // signatures and the wire below needs two slots.
    const Instruction transfer = system::transfer(cosigner.pubkey(), payer.pubkey(), 5);
    const Message legacy = Message::compile(std::span(&transfer, 1), payer.pubkey(), Hash{}).value();
    const std::vector<uint8_t> wire = Transaction{{Signature{}, Signature{}}, legacy}.serialize();

    auto transaction = VersionedTransaction::deserialize(wire).value();
    EXPECT_EQ(transaction.message().version, MessageVersion::Legacy);
    EXPECT_EQ(transaction.serialize(), wire);
    ASSERT_TRUE(transaction.sign(payer).ok());
    ASSERT_TRUE(transaction.sign(cosigner).ok());
    // Reading the result through the legacy-only type cross-checks the layout and both signatures
    // with a second reader.
    EXPECT_TRUE(Transaction::deserialize(transaction.serialize()).value().verify());
}

TEST(VersionedTransaction, RefusesMalformedWireBytes) {
    const auto good = hex(WEB3_V0_UNSIGNED);
    const size_t message = 1 + 2 * 64;  // offset of the message's version byte
    // Works on a fresh copy, so each case differs from the good bytes in its own way and cases
    // cannot affect one another.
    auto changed = [&](size_t offset, uint8_t value) {
        auto bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    auto appended = [&](std::vector<uint8_t> tail) {
        auto bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The instructions start after the version, header, 4 keys and the blockhash.
    const size_t instructions = message + 1 + 3 + 1 + 4 * 32 + 32;
    // In the first instruction, offset +1 is the program index and +3 the first account index.
    // Program index 5 names a loaded account, but programs must be among the four static keys.
    // Account index 7 is the first one out of range, as four static and three loaded accounts end
    // at 6. Three read-only unsigned keys plus two signers make five, more than the four keys
    // present.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"trailing byte", appended({0})},
        {"message version 1", changed(message, 0x81)},
        {"one signature for two signers", changed(0, 0x01)},
        {"signature count in a longer form", [&] {
             // The bytes 0x82 0x00 also decode to 2, but the shortest form is the single byte
             // 0x02.
             auto bytes = good;
             bytes[0] = 0x82;
             bytes.insert(bytes.begin() + 1, 0x00);
             return bytes;
         }()},
        {"fee payer read-only", changed(message + 2, 2)},
        {"header counts beyond the keys", changed(message + 3, 3)},
        {"program index 0 (the fee payer)", changed(instructions + 1, 0)},
        {"program index past the static keys", changed(instructions + 1, 5)},
        {"account index past the loaded accounts", changed(instructions + 3, 7)},
        {"a static key twice", [&] {
             // Copies key 1 over key 3; the keys start five bytes into the message, after version,
             // header and key count.
             auto bytes = good;
             std::copy_n(bytes.begin() + message + 5 + 32, 32, bytes.begin() + message + 5 + 3 * 32);
             return bytes;
         }()},
    };
    // Samples strict prefixes in steps of five bytes, starting with the empty one.
    for (size_t cut = 0; cut < good.size(); cut += 5)
        EXPECT_FALSE(VersionedTransaction::deserialize(std::span(good).first(cut)).ok()) << cut;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto transaction = VersionedTransaction::deserialize(bytes);
        ASSERT_FALSE(transaction.ok());
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(transaction.error().message.rfind("invalid transaction: ", 0), 0u) << transaction.error().message;
    }
}

TEST(VersionedTransaction, RefusesALookupThatLoadsNothing) {
    VersionedMessage message;
    message.version = MessageVersion::V0;
    message.header = {1, 0, 1};
    message.static_account_keys = {keypair_from_byte(1).pubkey(), system_program_id()};
    message.instructions = {{1, {0}, {}}};
    message.address_table_lookups = {{keypair_from_byte(9).pubkey(), {}, {}}};
    // Construction and serialization accept the empty lookup; the refusal comes when the bytes are
    // read.
    const auto wire = VersionedTransaction(message).serialize();
    EXPECT_EQ(VersionedTransaction::deserialize(wire).error().message,
              "invalid transaction: an address table lookup loads no account");
    // One loaded account is enough, even though no instruction uses it.
    message.address_table_lookups[0].readonly_indexes = {4};
    EXPECT_TRUE(VersionedTransaction::deserialize(VersionedTransaction(message).serialize()).ok());
}

}  // namespace
}  // namespace pelmor::solana
