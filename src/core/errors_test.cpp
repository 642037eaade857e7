/*
 * Pins the exact texts that errors display and the way a failure changes type on its journey
 * outwards. A table checks single errors, then nested errors show that wrapping adds nothing to
 * the innermost text. The helpers form a chain: `lookup` fails with a session error, `plan` passes
 * it on as a `PoolError`, and `command_body` turns that into a plain `Error`. The tests run this
 * chain on both its success and its failure path.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include "core/result.h"
#include "domains/account/errors.h"
#include "domains/auth/errors.h"
#include "domains/box/errors.h"
#include "domains/pool/errors.h"
#include "domains/ultra/errors.h"
#include "domains/wallet/errors.h"

namespace pelmor {
namespace {

struct DisplayCase {
    const char* label;
    // An owned string, because `display()` answers a `std::string_view` for some error types and a
    // `std::string` for others.
    std::string shown;
    std::string expected;
};

TEST(ErrorTypes, DisplayTexts) {
    const DisplayCase cases[] = {
        {"not unsealed", std::string(SessionError(SessionError::Kind::NotUnsealed).display()),
         "This App hasn't been unsealed yet. ??????"},
        {"poisoned", std::string(SessionError(SessionError::Kind::MutexPoisoned).display()), "Mutex Poisoned"},
        {"unseal empty", AuthError::unseal_failure("").display(), "Unseal failure: "},
        {"unseal text", AuthError::unseal_failure("migration error: x").display(), "Unseal failure: migration error: x"},
        {"crypto other", CryptoError::other("no wallets found").display(), "no wallets found"},
        {"wallet not found", WalletError::wallet_not_found("mint not found").display(), "Wallet not found: mint not found"},
        {"wallet internal", WalletError::internal("boom").display(), "Internal error: boom"},
        {"wallet db", WalletError(DbError::sqlite("UNIQUE constraint failed: boxes.title")).display(),
         "SQLite failure: `UNIQUE constraint failed: boxes.title`"},
        {"wallet null", WalletError(DbError::null_value()).display(), "Null value"},
        {"box not found", BoxError::wallet_box_not_found("b1").display(), "Wallet Box not found: b1"},
        {"box crypto", BoxError(CryptoError::other("no wallets found")).display(), "no wallets found"},
        {"account internal", AccountError::internal("y").display(), "Internal error: y"},
        {"pool internal", PoolError::internal("z").display(), "Internal error: z"},
        {"ultra api", UltraError::api("bad").display(), "Ultra API error: bad"},
        {"ultra http", UltraError(HttpError{"timed out"}).display(), "timed out"},
        {"ultra sign", UltraError::sign("no slot").display(), "sign tx: no slot"},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the label is what tells the failing
        // rows apart.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.shown, c.expected);
    }
    // A count independent of the literal in the table: 35 characters up to and including the last
    // space, then six question marks.
    EXPECT_EQ(std::string(SessionError().display()).size(), 41u);
}

TEST(ErrorTypes, WrappingShowsInnermostText) {
    SessionError poisoned(SessionError::Kind::MutexPoisoned);
    // The inner braces matter: with parentheses throughout, this would declare a function named
    // `deep` instead of an object.
    AccountError deep{WalletError{poisoned}};
    EXPECT_EQ(deep.display(), "Mutex Poisoned");

    SessionError unsealed(SessionError::Kind::NotUnsealed);
    // A session failure may arrive directly or by way of the wallet's error; the text must not
    // reveal which.
    EXPECT_EQ(PoolError(unsealed).display(), PoolError(WalletError(unsealed)).display());
    EXPECT_EQ(PoolError(WalletError::wallet_not_found("w")).display(), "Wallet not found: w");
    EXPECT_EQ(UltraError(WalletError(unsealed)).display(), "This App hasn't been unsealed yet. ??????");
}

TEST(ErrorTypes, ConversionsKeepTheVariant) {
    WalletError wallet(SessionError{});
    EXPECT_TRUE(std::holds_alternative<WalletError::Session>(wallet.value()));
    AccountError account(wallet);
    // Wrapping doesn't flatten: the account error holds the wallet error whole, not the session
    // error inside it.
    EXPECT_TRUE(std::holds_alternative<AccountError::Wallet>(account.value()));
    PoolError pool(DbError::sqlite("disk I/O error"));
    EXPECT_TRUE(std::holds_alternative<PoolError::Db>(pool.value()));
}

// TRY hands a failure of one domain to the caller's error type through its wrapping variant.
Result<int, WalletError> lookup(bool unsealed) {
    if (!unsealed)
        return fail(SessionError{});
    return 7;
}

Result<int, PoolError> plan(bool unsealed) {
    // On failure TRY returns from `plan` at once, converting the `WalletError` to a `PoolError`;
    // on success it yields 7, so the answer is 8.
    int value = TRY(lookup(unsealed));
    return value + 1;
}

TEST(ErrorTypes, TryConvertsBetweenDomains) {
    auto ok = plan(true);
    // ASSERT rather than EXPECT, since a failed result has no value for the next line to read.
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 8);
    auto failed = plan(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "This App hasn't been unsealed yet. ??????");
}

Result<int, SessionError> sealed_session() { return fail(SessionError{}); }

// A command's body answers a plain Error: TRY hands it any domain's failure as its display text.
Result<int, Error> command_body(bool unsealed, bool session_only) {
    // This branch goes from `SessionError` to `Error` with no domain type in between.
    if (session_only)
        return TRY(sealed_session());
    // The doubling happens only on success: 7 from `lookup`, 8 from `plan`, 16 here.
    return TRY(plan(unsealed)) * 2;
}

TEST(ErrorTypes, TryTurnsAnyDomainFailureIntoTheCommandsError) {
    auto ok = command_body(true, false);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 16);
    // Both routes must end in the same message: false goes through the wallet and pool errors,
    // true takes the session error straight.
    for (bool session_only : {false, true}) {
        auto failed = command_body(false, session_only);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, "This App hasn't been unsealed yet. ??????");
    }
    // The conversion also works without TRY, and it keeps the variant's prefix as part of the
    // message.
    EXPECT_EQ(Error(UltraError::sign("no slot")).message, "sign tx: no slot");
}

}  // namespace
}  // namespace pelmor
