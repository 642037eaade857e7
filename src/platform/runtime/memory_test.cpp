#include "platform/runtime/memory.h"

#include <gtest/gtest.h>

namespace pelmor::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = QuietSpell::Clock;

// A spell is due once its quiet time has passed since the last command ended with none running:
// never while a command runs (however long ago another ended), once a spell, and again only after
// another command.
TEST(QuietSpell, IsDueOnceAQuietTimeAfterTheLastCommandWithNoneRunning) {
    const Clock::time_point t0{};
    QuietSpell spell(500ms);
    EXPECT_FALSE(spell.next_check());
    EXPECT_FALSE(spell.due(t0 + 10s));

    // Two commands side by side; the first ends, the second runs on.
    spell.started();
    spell.started();
    spell.ended(t0);
    EXPECT_FALSE(spell.next_check());
    EXPECT_FALSE(spell.due(t0 + 10s));
    spell.ended(t0 + 11s);
    EXPECT_EQ(spell.next_check(), t0 + 11s + 500ms);
    EXPECT_FALSE(spell.due(t0 + 11s + 499ms));
    EXPECT_TRUE(spell.due(t0 + 11s + 500ms));
    EXPECT_FALSE(spell.due(t0 + 20s));
    EXPECT_FALSE(spell.next_check());

    // A command that ends within the quiet time of the last one starts the spell again.
    spell.started();
    spell.ended(t0 + 21s);
    spell.started();
    spell.ended(t0 + 21s + 400ms);
    EXPECT_FALSE(spell.due(t0 + 21s + 500ms));
    EXPECT_TRUE(spell.due(t0 + 21s + 900ms));
}

}  // namespace
}  // namespace pelmor::runtime
