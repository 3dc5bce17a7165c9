/*
 * Checks the platform clock through its table of function pointers, once with the real POSIX
 * implementation and once with a fake whose time is a number the test sets. Both tables report 10
 * MHz, so one count is 100 ns, and the precise timers take their due time in that same unit. The
 * two table tests fill the table first and then hand its self pointer back with each call.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"

namespace {

TEST(PlatformClock, CounterToNanosecondsWithoutOverflow)
{
    // Results are truncated: 10 counts at 3 Hz are 3333333333.33 ns and give 3333333333. INT64_MAX
    // counts at 3 Hz would be about 3 x 10^27 ns, more than 64 bits hold, so the answer stays at
    // UINT64_MAX. A negative count or a zero frequency gives 0.
    struct row {
        const char *name;
        int64_t counts;
        int64_t frequency;
        uint64_t ns;
    } rows[] = {
        {"one second", 10000000, 10000000, 1000000000u},
        {"one count of 100 ns", 1, 10000000, 100},
        {"a frame at 10 MHz", 167427, 10000000, 16742700},
        // counts x 10^9 would pass 2^63 here (922 s at 10 MHz).
        {"past the naive product's range", 9223372036854, 10000000, 922337203685400u},
        {"2^62 counts at 1 GHz", INT64_C(4611686018427387904), 1000000000, UINT64_C(4611686018427387904)},
        {"fractional frequency", 10, 3, 3333333333u},
        {"saturates", INT64_MAX, 3, UINT64_MAX},
        {"negative counts", -5, 10000000, 0},
        {"zero frequency", 5, 0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(taxi_platform_counter_to_ns(r.counts, r.frequency), r.ns) << r.name;
}

TEST(PlatformClock, SystemCounterAndPreciseTimer)
{
    taxi_platform_clock_ops clock{};
    taxi_platform_clock_ops_posix(&clock);
    EXPECT_EQ(clock.frequency(clock.self), 10000000);
    int64_t a = clock.counter(clock.self);
    clock.sleep_ms(clock.self, 2);
    int64_t b = clock.counter(clock.self);
    EXPECT_GE(b - a, 20000) << "a 2 ms sleep lasts at least 20,000 counts";
    EXPECT_EQ(clock.timer_period_begin(clock.self, 1), 0);
    EXPECT_EQ(clock.timer_period_end(clock.self, 1), 0);

    taxi_platform_precise_timer *timer = nullptr;
    ASSERT_EQ(clock.precise_timer_create(clock.self, &timer), 0);
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 0), -1) << "an unarmed timer never expires";
    ASSERT_EQ(clock.precise_timer_arm(clock.self, timer, 0), 0) << "0 is taken as one unit";
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 1000), 0);
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 0), -1) << "one arming, one expiry";
    // Re-arming replaces a pending expiry: a far one, then a near one.
    ASSERT_EQ(clock.precise_timer_arm(clock.self, timer, 600000000), 0);
    // 600000000 units are 60 s and 1000 units are 100 us, so the wait below succeeds on this
    // second arming.
    ASSERT_EQ(clock.precise_timer_arm(clock.self, timer, 1000), 0);
    int64_t before = clock.counter(clock.self);
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 1000), 0);
    EXPECT_GE(clock.counter(clock.self) - before, 0);
    clock.precise_timer_destroy(clock.self, timer);
}

TEST(PlatformClock, FakeMovesOnlyWhenTold)
{
    taxi_platform_clock_fake fake{};
    fake.now = 1000;
    fake.yield_step = 3;
    taxi_platform_clock_ops clock{};
    taxi_platform_clock_ops_fake(&clock, &fake);
    EXPECT_EQ(clock.frequency(clock.self), 10000000);
    clock.sleep_ms(clock.self, 2);
    EXPECT_EQ(clock.counter(clock.self), 21000);
    // The sleep added 2 ms, or 20000 counts, to the starting 1000. The yield and the pause
    // together add just the yield_step of 3.
    clock.yield(clock.self);
    clock.spin_pause(clock.self);
    EXPECT_EQ(clock.counter(clock.self), 21003);
    EXPECT_EQ(fake.sleeps, 1u);
    EXPECT_EQ(fake.yields, 1u);
    EXPECT_EQ(fake.spins, 1u);

    taxi_platform_precise_timer *timer = nullptr;
    ASSERT_EQ(clock.precise_timer_create(clock.self, &timer), 0);
    ASSERT_EQ(clock.precise_timer_arm(clock.self, timer, 15), 0);   // 1.5 us = 15 counts
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 1000), 0);
    // The wait moves the fake time by the 15 counts the timer was armed for, not by its limit of
    // 1000.
    EXPECT_EQ(clock.counter(clock.self), 21018);
    EXPECT_EQ(fake.last_due_100ns, 15u);
    // With this set, the wait fails although the timer has been armed.
    fake.precise_fail_wait = 1;
    ASSERT_EQ(clock.precise_timer_arm(clock.self, timer, 15), 0);
    EXPECT_EQ(clock.precise_timer_wait(clock.self, timer, 1000), -1);
    clock.precise_timer_destroy(clock.self, timer);
    EXPECT_EQ(fake.precise_timers, 0u);

    fake.precise_unavailable = 1;
    EXPECT_EQ(clock.precise_timer_create(clock.self, &timer), -1);
}

} // namespace
