/*
 * Runs the wallet commands by name against an unsealed test database and checks both their JSON
 * answers and the rows they leave behind. The fixture seeds two boxes with one known phrase, so
 * derived keys are predictable and equal indexes give equal keys in both boxes. Most failure cases
 * compare the error text and then count rows, to show that a refused command wrote nothing. Wallet
 * ids are random, so the tests take them from the answers or from the tables.
 */
#include <gtest/gtest.h>

#include <array>

#include "domains/keys/derivation.h"
#include "domains/wallet/db.h"
#include "testing/unsealed_database.h"
#include "platform/crypto/base58.h"
#include "platform/crypto/ed25519.h"

namespace pelmor::wallet {
namespace {

using command::OrderedJson;

// The BIP-39 test phrase: published test data, not a user's secret.
constexpr const char* PHRASE =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The names come out in the order of the JSON text, so comparing them with a list also checks the
// order in which a record is written.
std::vector<std::string> members_of(const OrderedJson& object) {
    std::vector<std::string> members;
    for (const auto& [key, value] : object.items())
        members.push_back(key);
    return members;
}

class WalletCommands : public testing::UnsealedDatabase {
protected:
    // The base class must run first, because `sql` needs the database it sets up. Each box is
    // inserted ahead of the vault row that refers to it.
    void SetUp() override {
        testing::UnsealedDatabase::SetUp();
        // A box with a known phrase, so the derived keys can be checked.
        sql(std::string("INSERT INTO boxes (id, title, description) VALUES ('box', 'Box', '');"
                        "INSERT INTO wallet_box_vault (id, box_id, seed_phrase) VALUES ('bv', 'box', '") +
            PHRASE + "');"
                     "INSERT INTO boxes (id, title, description) VALUES ('other', 'Other', '');"
                     "INSERT INTO wallet_box_vault (id, box_id, seed_phrase) VALUES ('ov', 'other', '" +
            PHRASE + "');");
    }

    // Without a scheme the `keyScheme` argument is left out altogether, which is a different case
    // from sending null. The fixed description "d" is relied on by the test that saves a wallet
    // with unchanged values.
    OrderedJson create(const std::string& title, std::optional<std::string> scheme = std::nullopt,
                       const std::string& box = "box") {
        nlohmann::json arguments = {{"boxId", box}, {"title", title}, {"description", "d"}};
        if (scheme)
            arguments["keyScheme"] = *scheme;
        return ok("wallet_create", arguments);
    }
    // The path is not part of the wallet's JSON record, so it is read from the vault table.
    std::string path_of(const OrderedJson& wallet) {
        return text("SELECT derivation_path FROM wallet_vault WHERE wallet_id = '" + wallet["id"].get<std::string>() +
                    "'");
    }
    nlohmann::json import_arguments(const std::string& title, const std::string& secret, const std::string& box = "box") {
        return {{"boxId", box}, {"title", title}, {"description", ""}, {"base58Secret", secret}};
    }
    nlohmann::json watch_arguments(const std::string& title, const std::string& key, const std::string& box = "box") {
        return {{"boxId", box}, {"title", title}, {"description", ""}, {"publicKey", key}};
    }
};

TEST_F(WalletCommands, DerivedWalletsOfBothSchemesFromTheBoxPhrase) {
    OrderedJson solana = create("first", "solana_ed25519");
    EXPECT_EQ(members_of(solana),
              (std::vector<std::string>{"id", "box_id", "public_key", "key_scheme", "title", "description"}));
    EXPECT_EQ(solana["public_key"], "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk");
    EXPECT_EQ(solana["key_scheme"], "solana_ed25519");
    EXPECT_EQ(solana["box_id"], "box");
    EXPECT_EQ(path_of(solana), "m/44'/501'/0'/0'");
    // The vault row shares the wallet's id.
    EXPECT_EQ(text("SELECT id FROM wallet_vault WHERE wallet_id = '" + solana["id"].get<std::string>() + "'"),
              solana["id"].get<std::string>());

    OrderedJson evm = create("second", "evm_secp256k1");
    // Index 1, because the Solana wallet above took 0 and both schemes share one count per box.
    auto expected = keys::derive_evm_key(PHRASE, 1);
    ASSERT_TRUE(expected);
    EXPECT_EQ(evm["public_key"], expected->public_key);
    EXPECT_EQ(evm["key_scheme"], "evm_secp256k1");
    EXPECT_EQ(path_of(evm), "m/44'/60'/0'/0/1");
    EXPECT_EQ(text("SELECT key_scheme FROM wallets WHERE id = '" + evm["id"].get<std::string>() + "'"),
              "evm_secp256k1");
    OrderedJson vault = ok("wallet_get_vault", {{"id", evm["id"]}});
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both secrets when they differ.
    EXPECT_TRUE(vault["secret_key"].get<std::string>() == expected->secret_key.view());

    // Absent and null both mean Solana.
    EXPECT_EQ(create("third")["key_scheme"], "solana_ed25519");
    EXPECT_EQ(ok("wallet_create", {{"boxId", "box"}, {"title", "fourth"}, {"description", ""}, {"keyScheme", nullptr}})
                  ["key_scheme"],
              "solana_ed25519");
}

TEST_F(WalletCommands, NextIndexFollowsTheLargestStoredIndexOfBothSchemes) {
    std::vector<OrderedJson> wallets;
    // These take the indexes 0, 1 and 2, so the wallets that follow get 3, 4 and 5 whichever
    // scheme they use.
    for (int i = 0; i < 3; ++i)
        wallets.push_back(create("s" + std::to_string(i)));
    EXPECT_EQ(path_of(create("e3", "evm_secp256k1")), "m/44'/60'/0'/0/3");
    EXPECT_EQ(path_of(create("s4")), "m/44'/501'/4'/0'");
    EXPECT_EQ(path_of(create("e5", "evm_secp256k1")), "m/44'/60'/0'/0/5");

    // Imported and watch-only wallets do not count.
    const std::string secret = crypto::base58_encode(std::vector<uint8_t>(32, 9));
    ok("wallet_import_with_secret", import_arguments("imported", secret));
    ok("wallet_create_watch_only", watch_arguments("watched", "11111111111111111111111111111112"));
    OrderedJson s6 = create("s6");
    EXPECT_EQ(path_of(s6), "m/44'/501'/6'/0'");

    // Deleting the largest index hands it out again, with the same key; gaps below stay.
    EXPECT_EQ(ok("wallet_delete", {{"id", s6["id"]}}), nullptr);
    // With 6 deleted the largest stored index is 5 again, so the next one is 6, and the same
    // phrase and path lead to the same key.
    OrderedJson again = create("s6 again");
    EXPECT_EQ(path_of(again), "m/44'/501'/6'/0'");
    EXPECT_EQ(again["public_key"], s6["public_key"]);
    // Frees index 1 while 6 is still stored: the next wallet gets 7 and not 1.
    ok("wallet_delete", {{"id", wallets[1]["id"]}});
    EXPECT_EQ(path_of(create("s7")), "m/44'/501'/7'/0'");

    // Other boxes keep their own count.
    EXPECT_EQ(path_of(create("o0", std::nullopt, "other")), "m/44'/501'/0'/0'");
}

TEST_F(WalletCommands, CreateFailuresWriteNothing) {
    EXPECT_EQ(error("wallet_create", {{"boxId", "nope"}, {"title", "t"}, {"description", ""}}),
              "Wallet not found: no wallet_box_vault for box_id=nope");
    // An id of 88 characters is replaced by its length in the error text, while the short "nope"
    // above is shown as it is.
    EXPECT_EQ(error("wallet_create", {{"boxId", std::string(88, '5')}, {"title", "t"}, {"description", ""}}),
              "Wallet not found: no wallet_box_vault for box_id=(88 characters)");
    // Twelve valid words whose checksum is wrong: the test phrase ends in "about" where this one
    // repeats "abandon". The failure thus comes from deriving the key, after the vault row was
    // found.
    sql("INSERT INTO boxes (id, title, description) VALUES ('bad', 'Bad', '');"
        "INSERT INTO wallet_box_vault (id, box_id, seed_phrase) VALUES ('badv', 'bad', "
        "'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon');");
    EXPECT_EQ(error("wallet_create", {{"boxId", "bad"}, {"title", "t"}, {"description", ""}}),
              "Internal error: invalid mnemonic: the mnemonic has an invalid checksum");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);

    create("same");
    // The second attempt derives index 1 and so has a new key, which leaves the title as the only
    // conflict. The counts below stay at one wallet and one vault row.
    EXPECT_NE(error("wallet_create", {{"boxId", "box"}, {"title", "same"}, {"description", ""}})
                  .find("UNIQUE constraint failed: wallets.box_id, wallets.title"),
              std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_vault"), 1);
    // Titles are unique only within a box. This wallet also has the same key as the first "same",
    // since both boxes share a phrase and both wallets are at index 0, and that is accepted as
    // well.
    create("same", std::nullopt, "other");

    // The capital S is enough for a refusal, since the argument must match exactly. `rfind` with
    // position 0 tests only the beginning of the text, so the wording after it is left open.
    EXPECT_EQ(error("wallet_create", {{"boxId", "box"}, {"title", "t"}, {"description", ""}, {"keyScheme", "Solana_ed25519"}})
                  .rfind("invalid args `keyScheme` for command `wallet_create`: ", 0),
              0u);
}

// An imported or watched wallet that holds the box's next derived key blocks derivation until it goes.
TEST_F(WalletCommands, ExistingKeyAtTheNextIndexBlocksCreation) {
    // This is the address of the phrase at index 0. A watch-only wallet has no vault row and so no
    // path, which leaves the box's next index at 0 and makes the derived key collide.
    ok("wallet_create_watch_only", watch_arguments("watched", "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk"));
    // The second round shows that a failed attempt does not move the index on: it runs into the
    // same key again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_NE(error("wallet_create", {{"boxId", "box"}, {"title", "derived"}, {"description", ""}})
                      .find("UNIQUE constraint failed: wallets.box_id, wallets.public_key"),
                  std::string::npos);
    }
    // The watched wallet is the only row in the table, so the query needs no condition.
    ok("wallet_delete", {{"id", text("SELECT id FROM wallets")}});
    EXPECT_EQ(path_of(create("derived")), "m/44'/501'/0'/0'");
}

TEST_F(WalletCommands, ImportStoresTheFullKeypair) {
    // A fixed seed of distinct bytes, 1, 8, 15 and so on up to 218, so that a shifted or reversed
    // copy would give another key.
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<uint8_t>(i * 7 + 1);
    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 64> keypair{};
    ASSERT_TRUE(crypto::ed25519::keypair_from_seed(public_key, keypair, seed));
    const std::string public_text = crypto::base58_encode(public_key);
    const std::string keypair_text = crypto::base58_encode(keypair);
    // Byte 40 lies in the public half, bytes 32 to 63, so the seed is intact but the two halves no
    // longer belong together. The import must still succeed and store the correct pair.
    std::array<uint8_t, 64> mismatched = keypair;
    mismatched[40] ^= 0xFF;

    // Four spellings of one key: the bare seed, the full keypair, the keypair with a wrong public
    // half, and the keypair with white space around it. Each must give the same public key and the
    // same stored secret.
    const std::string inputs[] = {crypto::base58_encode(seed), keypair_text, crypto::base58_encode(mismatched),
                                  " \t" + keypair_text + "\n"};
    const char* boxes[] = {"box", "other"};
    // Rounds 0 and 2 import into "box" and rounds 1 and 3 into "other", where the key is then
    // already held by "box". After each odd round the wallets are deleted, so the next pair starts
    // from an empty table.
    for (size_t i = 0; i < std::size(inputs); ++i) {
        SCOPED_TRACE(i);
        // Each box takes a key once; the test alternates boxes and clears them between rounds.
        OrderedJson wallet = ok("wallet_import_with_secret", import_arguments("w", inputs[i], boxes[i % 2]));
        EXPECT_EQ(wallet["public_key"], public_text);
        EXPECT_EQ(wallet["key_scheme"], "solana_ed25519");
        // In the second box the key is held by the first box's wallet already, and the answer says so.
        ASSERT_EQ(wallet["in_other_boxes"].size(), i % 2);
        if (i % 2 == 1) {
            EXPECT_EQ(wallet["in_other_boxes"][0]["box_title"], "Box");
        }
        OrderedJson vault = ok("wallet_get_vault", {{"id", wallet["id"]}});
        EXPECT_EQ(members_of(vault), (std::vector<std::string>{"wallet_id", "derivation_path", "public_key", "secret_key"}));
        EXPECT_EQ(vault["derivation_path"], "imported");
        EXPECT_TRUE(vault["secret_key"].get<std::string>() == keypair_text);
        // An imported wallet's vault row has its own id, unlike that of a derived wallet.
        EXPECT_NE(text("SELECT id FROM wallet_vault WHERE wallet_id = '" + wallet["id"].get<std::string>() + "'"),
                  wallet["id"].get<std::string>());
        if (i % 2 == 0) {
            // The title "w2" is new to the box, so only the key can cause the conflict, even
            // though the same key arrives in the same form as before.
            EXPECT_NE(error("wallet_import_with_secret", import_arguments("w2", inputs[i], "box"))
                          .find("UNIQUE constraint failed: wallets.box_id, wallets.public_key"),
                      std::string::npos);
        } else {
            sql("DELETE FROM wallets;");
        }
    }
}

TEST_F(WalletCommands, ImportRefusalsNeverQuoteTheSecret) {
    const std::string thirty_three = crypto::base58_encode(std::vector<uint8_t>(33, 5));
    // Byte positions count from the start of the trimmed text: in "  4Ol" the 'O' is reported at
    // byte 1, not 3. The long inputs have 262144 characters, so the 'l' appended to the second one
    // sits at byte 262144, and a wrong character is reported in preference to the length.
    const std::pair<std::string, std::string> cases[] = {
        {" \n\t ", "Internal error: secret must not be empty"},
        {"3vQB7B6MrGQZaxCuFg4oh0", "Internal error: base58 decode failed: provided string contained invalid character "
                                   "'0' at byte 21"},
        {"  4Ol", "Internal error: base58 decode failed: provided string contained invalid character 'O' at byte 1"},
        {"ab cd", "Internal error: base58 decode failed: provided string contained invalid character ' ' at byte 2"},
        {"abc\xC3\xA9", "Internal error: base58 decode failed: provided string contained non-ascii character starting at "
                        "byte 3"},
        {thirty_three, "Internal error: invalid secret length: expected 32 or 64 bytes after base58, got 33"},
        {"2g", "Internal error: invalid secret length: expected 32 or 64 bytes after base58, got 1"},
        // Longer than any key: refused by its length (decoding it took half a minute), unless a
        // character is wrong.
        {std::string(256 * 1024, 'z'),
         "Internal error: invalid secret length: expected 32 or 64 bytes after base58, got more than 64"},
        {std::string(256 * 1024, 'z') + "l", "Internal error: base58 decode failed: provided string contained invalid "
                                             "character 'l' at byte 262144"},
    };
    for (const auto& [secret, expected] : cases) {
        // The trace names the expected message and not the input, in keeping with the rule under
        // test.
        SCOPED_TRACE(expected);
        // The whole text is compared, so a message that repeated any part of the secret beyond the
        // single bad character would fail here.
        EXPECT_EQ(error("wallet_import_with_secret", import_arguments("w", secret)), expected);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
    // An unknown box fails on the foreign key.
    EXPECT_NE(error("wallet_import_with_secret",
                    import_arguments("w", crypto::base58_encode(std::vector<uint8_t>(32, 1)), "nope"))
                  .find("FOREIGN KEY constraint failed"),
              std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
}

TEST_F(WalletCommands, WatchOnlyWalletsHaveNoVault) {
    OrderedJson watched =
        ok("wallet_create_watch_only", watch_arguments("watched", " \tHAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk\n"));
    // Comparing the dumped texts checks the order of the members as well as their values. The id
    // is random and is therefore copied from the answer. The key was sent with white space around
    // it and must come back without it.
    EXPECT_EQ(watched.dump(), OrderedJson({{"id", watched["id"]},
                                           {"box_id", "box"},
                                           {"public_key", "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk"},
                                           {"key_scheme", "solana_ed25519"},
                                           {"title", "watched"},
                                           {"description", ""},
                                           {"in_other_boxes", OrderedJson::array()}})
                                  .dump());
    EXPECT_EQ(text("SELECT key_scheme FROM wallets"), "solana_ed25519");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_vault"), 0);
    const std::string id = watched["id"].get<std::string>();
    // The wallet exists, but having no vault row it gets the same answer as an unknown id.
    EXPECT_EQ(error("wallet_get_vault", {{"id", id}}), "Wallet not found: " + id);

    // Same key in the same box fails, in another box it is accepted; titles likewise.
    const std::string key = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
    // The title differs from the first wallet's, so the refusal is due to the key. Further down
    // the roles are swapped: the title "watched" is reused with another key.
    EXPECT_NE(error("wallet_create_watch_only", watch_arguments("again", key)).find("UNIQUE constraint failed"),
              std::string::npos);
    // The answer names the wallet of the other box that holds the key already.
    OrderedJson again = ok("wallet_create_watch_only", watch_arguments("again", key, "other"));
    ASSERT_EQ(again["in_other_boxes"].size(), 1u);
    EXPECT_EQ(again["in_other_boxes"][0]["id"], id);
    EXPECT_EQ(again["in_other_boxes"][0]["title"], "watched");
    EXPECT_EQ(again["in_other_boxes"][0]["box_id"], "box");
    EXPECT_NE(error("wallet_create_watch_only", watch_arguments("watched", "11111111111111111111111111111112"))
                  .find("UNIQUE constraint failed: wallets.box_id, wallets.title"),
              std::string::npos);
    EXPECT_NE(error("wallet_create_watch_only", watch_arguments("x", "11111111111111111111111111111112", "nope"))
                  .find("FOREIGN KEY constraint failed"),
              std::string::npos);
    // The two are "watched" in the first box and "again" in the other; the refused attempts added
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 2);
}

TEST_F(WalletCommands, WatchOnlyKeyRefusals) {
    const std::string prefix = "Internal error: invalid public key: ";
    // The 45 zeros are refused for their size although '0' is not a base58 character, so the
    // length is looked at before the alphabet. An EVM address is short enough to get past that and
    // fails on its leading '0'.
    const std::pair<std::string, std::string> cases[] = {
        {" \n", "Internal error: public_key must not be empty"},
        {std::string(45, '0'), prefix + "String is the wrong size"},
        {"0HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKp", prefix + "Invalid Base58 string"},
        {"HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqI", prefix + "Invalid Base58 string"},
        {"HAgk14JpMQLgt6rVgv7c BQFJWFto5Dqxi472uT3DKpq", prefix + "Invalid Base58 string"},
        {"0x9858effd232b4033e47d90003d41ec34ecaeda94", prefix + "Invalid Base58 string"},
        {"HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKp", prefix + "String is the wrong size"},
        {"1HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk", prefix + "String is the wrong size"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", prefix + "String is the wrong size"},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(error("wallet_create_watch_only", watch_arguments("w", key)), expected);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
    // Without an unsealed database the session error comes first, whatever the key.
    session::clear_session();
    // The key "0x" would be refused too, so this answer proves that the session is checked before
    // the key is parsed.
    EXPECT_EQ(error("wallet_create_watch_only", watch_arguments("w", "0x")), NOT_UNSEALED);
}

TEST_F(WalletCommands, SaveAndDelete) {
    // "a" and "b" share a box and "c" is in the other one, so renaming "a" to "c" is allowed below
    // while renaming it to "b" is not.
    OrderedJson a = create("a");
    create("b");
    OrderedJson elsewhere = create("c", std::nullopt, "other");
    const std::string id = a["id"].get<std::string>();
    // Title and description are the ones the wallet already has. The save must still succeed, so
    // the row count behind it has to include rows whose values do not change.
    EXPECT_EQ(ok("wallet_save", {{"id", id}, {"title", "a"}, {"description", "d"}}), nullptr);
    EXPECT_EQ(ok("wallet_save", {{"id", id}, {"title", "c"}, {"description", "new"}}), nullptr);
    EXPECT_NE(error("wallet_save", {{"id", id}, {"title", "b"}, {"description", ""}})
                  .find("UNIQUE constraint failed: wallets.box_id, wallets.title"),
              std::string::npos);
    EXPECT_EQ(ok("wallet_save", {{"id", id}, {"title", ""}, {"description", ""}}), nullptr);
    // The brackets make an empty title visible in the compared text.
    EXPECT_EQ(text("SELECT '[' || title || ']' FROM wallets WHERE id = '" + id + "'"), "[]");

    // An id with spaces around it names no wallet.
    for (const char* name : {"wallet_save", "wallet_delete", "wallet_get_vault"}) {
        SCOPED_TRACE(name);
        // The id is matched as given and not trimmed, and the message shows it with its spaces,
        // hence the two spaces after the colon. The title and description are sent to all three
        // commands, and those that do not use them do not object.
        EXPECT_EQ(error(name, {{"id", " " + id + " "}, {"title", "t"}, {"description", ""}}),
                  "Wallet not found:  " + id + " ");
        EXPECT_EQ(error(name, {{"id", std::string(56, 'k')}, {"title", "t"}, {"description", ""}}),
                  "Wallet not found: (56 characters)");
    }

    // Gives the wallet a balance and an account, which must go when it is deleted, and adds a
    // transaction that names only an address and must remain.
    sql("INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals) VALUES ('" + id + ":SOL', '" + id +
        "', 'SOL', 1, 9);"
        "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals) VALUES "
        "('acc', '" + id + "', 'ata', 'm', 'classic', 1, 6);"
        "INSERT INTO transactions (tx_id, watched_address) VALUES ('sig', 'addr');");
    EXPECT_EQ(ok("wallet_delete", {{"id", id}}), nullptr);
    EXPECT_EQ(error("wallet_delete", {{"id", id}}), "Wallet not found: " + id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_vault WHERE wallet_id = '" + id + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_balances"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
    auto vault = load_wallet_vault(db(), id);
    ASSERT_FALSE(vault);
    EXPECT_EQ(vault.error().display(), "Wallet not found: " + id);
    // Deleting "a" must leave the vault of the wallet in the other box readable.
    EXPECT_TRUE(load_wallet_vault(db(), elsewhere["id"].get<std::string>()));
}

TEST_F(WalletCommands, ListingsAndTheirOrder) {
    // The rows cover the forms a stored scheme can take: w1 leaves the column to its default, w2
    // has white space around the text, and w3 is plain. Only w1 and w3 get a vault row.
    sql("INSERT INTO boxes (id, title, description) VALUES ('z', 'Zeta', ''), ('al', 'alpha', '');"
        "INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w1', 'al', 'k1', 'b', 'd1');"
        "INSERT INTO wallets (id, box_id, public_key, key_scheme, title, description) VALUES "
        "('w2', 'al', 'k2', ' evm_secp256k1\n', 'a', 'd2'), ('w3', 'z', 'k3', 'solana_ed25519', 'only', '');"
        "INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES ('v1', 'w1', 'imported', 's'),"
        "('v3', 'w3', 'imported', 's');");
    auto ids = [](const OrderedJson& list) {
        std::vector<std::string> out;
        for (const auto& record : list)
            out.push_back(record["id"].get<std::string>());
        return out;
    };
    OrderedJson with_box = ok("wallet_list_with_box");
    // Box titles are compared with case, so "Zeta" comes before "alpha" and w3 is first. Inside
    // "alpha" the wallet titles decide: w2 is "a" and w1 is "b".
    EXPECT_EQ(ids(with_box), (std::vector<std::string>{"w3", "w2", "w1"}));
    EXPECT_EQ(members_of(with_box[0]),
              (std::vector<std::string>{"id", "box_id", "box_title", "title", "public_key", "key_scheme"}));
    EXPECT_EQ(with_box[1]["key_scheme"], "evm_secp256k1");
    EXPECT_EQ(with_box[1]["box_title"], "alpha");
    // w2 is missing because it has no vault row.
    EXPECT_EQ(ids(ok("wallet_list_with_box_and_secret")), (std::vector<std::string>{"w3", "w1"}));

    OrderedJson for_box = ok("wallet_list_for_box", {{"boxId", "al"}});
    EXPECT_EQ(for_box.size(), 2u);
    // A box that does not exist gives an empty list and not an error.
    EXPECT_EQ(ok("wallet_list_for_box", {{"boxId", ""}}), OrderedJson::array());
    EXPECT_EQ(ok("wallet_list_for_box", {{"boxId", "nope"}}), OrderedJson::array());
    EXPECT_EQ(ok("wallet_list_all").size(), 3u);
    for (const auto& record : ok("wallet_list_all")) {
        if (record["id"] == "w1") {
            EXPECT_EQ(record.dump(), OrderedJson({{"id", "w1"}, {"box_id", "al"}, {"public_key", "k1"},
                                                  {"key_scheme", "solana_ed25519"}, {"title", "b"}, {"description", "d1"}})
                                         .dump());
        }
    }

    // A stored scheme that matches neither text fails the whole listing, quoting the stripped text.
    sql("UPDATE wallets SET key_scheme = ' EVM_SECP256K1 ' WHERE id = 'w2';");
    const std::string invalid = "Internal error: invalid key_scheme 'EVM_SECP256K1', expected solana_ed25519|evm_secp256k1";
    for (const char* name : {"wallet_list_all", "wallet_list_with_box", "wallet_list_with_box_and_secret"}) {
        SCOPED_TRACE(name);
        // The listing with secrets still succeeds, because w2, the only row with the bad scheme,
        // has no vault row and is not part of it. `error` answers "<ok>" for a command that did
        // not fail.
        std::string expected = std::string(name) == "wallet_list_with_box_and_secret" ? "<ok>" : invalid;
        EXPECT_EQ(error(name), expected);
    }
    EXPECT_EQ(error("wallet_list_for_box", {{"boxId", "al"}}), invalid);
    sql("UPDATE wallets SET description = NULL WHERE id = 'w3';");
    // Box "z" holds only w3, so the bad scheme of w2 plays no part and the null description alone
    // makes the listing fail.
    EXPECT_EQ(error("wallet_list_for_box", {{"boxId", "z"}}), "Null value");
}

// Mended: the wallet row and its vault row are written in one transaction. A wallet whose key
// could not be stored would look like a watch-only wallet, and the derived key would be lost.
TEST_F(WalletCommands, AWalletIsNeverWrittenWithoutItsKey) {
    // The trigger makes each insert of a vault row fail, which stands for a key that cannot be
    // stored. The wallet row of the same command must then be undone with it.
    sql("CREATE TRIGGER refuse_vault BEFORE INSERT ON wallet_vault BEGIN SELECT RAISE(ABORT, 'vault refused'); END;");
    EXPECT_NE(error("wallet_create", {{"boxId", "box"}, {"title", "t"}, {"description", ""}}).find("vault refused"),
              std::string::npos);
    EXPECT_NE(error("wallet_import_with_secret", import_arguments("t", crypto::base58_encode(std::vector<uint8_t>(32, 3))))
                  .find("vault refused"),
              std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
    sql("DROP TRIGGER refuse_vault;");
    // The refused attempts used up neither the title "t" nor index 0.
    EXPECT_EQ(path_of(create("t")), "m/44'/501'/0'/0'");
}

}  // namespace
}  // namespace pelmor::wallet
