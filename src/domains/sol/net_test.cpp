/*
 * Table-driven checks of transfer_lamports at the edges of its range, and exact-text checks of the
 * JSON that to_json writes for an RpcStatus. Both are pure functions, so nothing here needs a
 * client or a network.
 */
#include <gtest/gtest.h>

#include <limits>

#include "domains/sol/net.h"

namespace pelmor::sol {
namespace {

TEST(TransferLamports, RoundsAndRefusesAmountsThatLeaveTheRecipientNothingOrDoNotFit) {
    struct Case {
        double amount_sol;
        std::optional<uint64_t> lamports;  // none: refused with `error`
        const char* error;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Refusals are tested in the order of the checks: sign and finiteness, then 64-bit range, then
    // fee. The smallest denormal is positive, so it passes the first check, rounds to 0 lamports
    // and fails only at the fee.
    const Case cases[] = {
        {1.0, 1'000'000'000, ""},
        {0.5, 500'000'000, ""},
        {0.0000000015, std::nullopt, "amount too small (<= provider fee)"},
        {0.00015, std::nullopt, "amount too small (<= provider fee)"},
        // 150000.1 lamports before rounding: above the fee, but the recipient's share would be 0.
        {0.0001500001, std::nullopt, "amount too small (<= provider fee)"},
        {0.0001500005, 150'001, ""},  // half away from zero
        {0.00015000051, 150'001, ""},
        // Beyond 64 bits of lamports: refused before anything is built, never saturated.
        {1e30, std::nullopt, "amount out of range"},
        {1e300, std::nullopt, "amount out of range"},
        {18446744073.709551616, std::nullopt, "amount out of range"},  // 2^64 lamports
        {18446744073.709549, 18'446'744'073'709'549'568u, ""},         // 2^64 - 2048: the last double below
        {0.0, std::nullopt, "amount must be > 0"},
        {-0.0, std::nullopt, "amount must be > 0"},
        {-1.0, std::nullopt, "amount must be > 0"},
        {inf, std::nullopt, "amount must be > 0"},
        {-inf, std::nullopt, "amount must be > 0"},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, "amount must be > 0"},
        {std::numeric_limits<double>::denorm_min(), std::nullopt, "amount too small (<= provider fee)"},
    };
    for (const auto& c : cases) {
        // Every row shares the assertions below, so the trace tells which amount failed.
        SCOPED_TRACE(c.amount_sol);
        auto lamports = transfer_lamports(c.amount_sol);
        if (c.lamports) {
            // ASSERT ends the test here, so value() is not reached on a refused amount; the rows
            // after it do not run.
            ASSERT_TRUE(lamports) << lamports.error().display();
            EXPECT_EQ(lamports.value(), *c.lamports);
        } else {
            ASSERT_FALSE(lamports);
            EXPECT_EQ(lamports.error().display(), c.error);
        }
    }
}

TEST(RpcStatusRecord, SerialisesEveryMemberInOrder) {
    RpcStatus healthy{"http://127.0.0.1:1/devnet", "devnet", true, 12, std::nullopt};
    // Comparing the dumped text pins key order and explicit nulls as well as values.
    EXPECT_EQ(to_json(healthy).dump(),
              R"({"url":"http://127.0.0.1:1/devnet","cluster":"devnet","ok":true,"latency_ms":12,"last_error":null})");
    // The initialisers are positional, so they follow the declaration order of RpcStatus.
    RpcStatus failed{"x", "custom", false, std::nullopt, "HTTP status 500"};
    EXPECT_EQ(to_json(failed).dump(),
              R"({"url":"x","cluster":"custom","ok":false,"latency_ms":null,"last_error":"HTTP status 500"})");
}

}  // namespace
}  // namespace pelmor::sol
