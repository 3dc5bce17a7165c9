#include <gtest/gtest.h>

#include "frontend/screens/attract.h"

namespace {

taxi_save_block block_with(uint8_t flags, uint8_t city)
{
    taxi_save_block b{};
    b.settings.flags = flags;
    b.settings.city = city;
    return b;
}

// Steps with `ticks` per call until the flow asks to end: the call count.
int32_t calls_to_end(taxi_attract_session *s, int32_t ticks, int32_t limit = 20000)
{
    for (int32_t n = 1; n <= limit; ++n)
        if (taxi_attract_flow_step(s, ticks, 0, 0, 0) == 1)
            return n;
    return -1;
}

} // namespace

// The session switches the block to the attract rule mode (keeping the low
// five flag bits) on the city of the random value's low bit, and keeps the
// block's own city to restore.
TEST(AttractSession, BeginSetsTheDemoUp)
{
    struct row {
        uint8_t flags, city;
        uint32_t random;
        uint8_t want_flags, want_city;
    } rows[] = {
        {0x00, 0, 0x0001, 0x60, 1},
        {0xFF, 1, 0xFFFE, 0x7F, 0},
        {0x9B, 1, 0x1235, 0x7B, 1},
    };
    for (const row &r : rows) {
        taxi_save_block b = block_with(r.flags, r.city);
        taxi_attract_session s{};
        s.total = 77;
        ASSERT_EQ(taxi_attract_session_begin(&s, &b, 2, r.random), 0);
        EXPECT_EQ(b.settings.flags, r.want_flags) << int(r.flags);
        EXPECT_EQ(b.settings.city, r.want_city) << r.random;
        EXPECT_EQ(s.saved_city, r.city);
        EXPECT_EQ(s.driver, 2);
        EXPECT_EQ(s.active, 1);
        EXPECT_EQ(s.total, 0);
        EXPECT_EQ(s.end_state, TAXI_ATTRACT_RUNNING);
    }
    taxi_save_block b{};
    taxi_attract_session s{};
    EXPECT_EQ(taxi_attract_session_begin(nullptr, &b, 0, 0), -1);
    EXPECT_EQ(taxi_attract_session_begin(&s, nullptr, 0, 0), -1);
}

// Unpaused, the demo ends on the step that completes its second cycle of
// 80 steps of 17 ticks, counted from a total of 6,301: tick 9,020 one tick
// at a time; a call of many ticks completes several steps at once.
TEST(AttractSession, DemoEndsAfterTwoCycles)
{
    struct row {
        int32_t ticks, calls;
    } rows[] = {{1, 9020}, {17, 530}, {100, 91}};
    for (const row &r : rows) {
        taxi_save_block b{};
        taxi_attract_session s{};
        taxi_attract_session_begin(&s, &b, 0, 0);
        EXPECT_EQ(calls_to_end(&s, r.ticks), r.calls) << r.ticks;
        EXPECT_EQ(s.ended, 1);
        EXPECT_EQ(s.end_state, TAXI_ATTRACT_ENDED);
        EXPECT_EQ(s.cycles, 1);
        EXPECT_EQ(taxi_attract_flow_step(&s, r.ticks, 0, 0, 0), 0) << "ended: nothing more";
    }
    // The fade's frames are not counted.
    taxi_save_block b{};
    taxi_attract_session s{};
    taxi_attract_session_begin(&s, &b, 0, 0);
    for (int32_t i = 0; i < 500; ++i)
        EXPECT_EQ(taxi_attract_flow_step(&s, 1, 1, 1, 1), 0);
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(calls_to_end(&s, 1), 9020);
}

// A or Start held ends the demo at once, before its time.
TEST(AttractSession, AOrStartEndsTheDemoAtOnce)
{
    for (const auto &[a, start] : {std::pair{1u, 0u}, std::pair{0u, 1u}}) {
        taxi_save_block b{};
        taxi_attract_session s{};
        taxi_attract_session_begin(&s, &b, 0, 0);
        for (int32_t i = 0; i < 100; ++i)
            ASSERT_EQ(taxi_attract_flow_step(&s, 1, 0, 0, 0), 0);
        EXPECT_EQ(taxi_attract_flow_step(&s, 1, 0, a, start), 1);
        EXPECT_EQ(s.end_state, TAXI_ATTRACT_ENDED);
        EXPECT_EQ(taxi_attract_flow_step(&s, 1, 0, a, start), 0);
    }
    EXPECT_EQ(taxi_attract_flow_step(nullptr, 1, 0, 1, 1), 0);
}

// The saved city returns only once the demo has ended and its fade is over,
// and only once.
TEST(AttractSession, FinishRestoresTheCityAfterTheFade)
{
    taxi_save_block b = block_with(0, 1);
    taxi_attract_session s{};
    taxi_attract_session_begin(&s, &b, 0, 0);
    ASSERT_EQ(b.settings.city, 0);
    EXPECT_EQ(taxi_attract_session_finish(&s, &b, 0), 0) << "still running";
    ASSERT_EQ(taxi_attract_flow_step(&s, 1, 0, 1, 0), 1);
    EXPECT_EQ(taxi_attract_session_finish(&s, &b, 1), 0) << "the fade still runs";
    EXPECT_EQ(b.settings.city, 0);
    EXPECT_EQ(taxi_attract_session_finish(&s, &b, 0), 1);
    EXPECT_EQ(b.settings.city, 1);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.end_state, TAXI_ATTRACT_RUNNING);
    EXPECT_EQ(taxi_attract_session_finish(&s, &b, 0), 0);
    EXPECT_EQ(taxi_attract_session_finish(nullptr, &b, 0), -1);
    EXPECT_EQ(taxi_attract_session_finish(&s, nullptr, 0), -1);
}
