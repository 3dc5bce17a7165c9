#include <gtest/gtest.h>

#include <vector>

#include "app/frame_pacer.h"
#include "host/source/source_frame.h"

namespace {

// The pacer against the fake clock: time moves only by the pacer's own
// sleeps (1 ms each), yields and spins, or when a test moves it.
class FramePacer : public testing::Test {
protected:
    taxi_platform_clock_fake fake = {};
    taxi_platform_clock_ops clock = {};
    taxi_frame_pacer pacer = {};

    void SetUp() override
    {
        fake.frequency = 10000000;
        fake.yield_step = 1000; // 0.1 ms
        fake.spin_step = 500;
        taxi_platform_clock_ops_fake(&clock, &fake);
        presentation_clock = clock;
        presentation_frame_rate = 60;
        precise_presentation_wait = 0;
        presentation_timer_initialized = 0;
        precise_timer_waits = 0;
        precise_spin_passes = 0;
        source_frame_active = 0;
        ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0);
    }

    void TearDown() override
    {
        presentation_timer_release();
        presentation_clock = {};
        presentation_timer_initialized = 0;
        precise_presentation_wait = 0;
        source_frame_active = 0;
    }

    // Calls frame_due until it answers 1; the number of calls.
    int wait_until_due()
    {
        int calls = 1;
        while (frame_due(&pacer, fake.now) == 0)
            ++calls;
        return calls;
    }
};

} // namespace

TEST_F(FramePacer, StartPutsTheFirstDeadlineOnePeriodAhead)
{
    fake.now = 123456;
    ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0);
    EXPECT_EQ(pacer.start_counter, 123456);
    EXPECT_EQ(pacer.counter_frequency, 10000000);
    EXPECT_EQ(pacer.next_frame, 1u);
    EXPECT_EQ(pacer.missed_frames, 0u);
    EXPECT_EQ(frame_pacer_start(nullptr, &clock), -1);
    EXPECT_EQ(frame_pacer_start(&pacer, nullptr), -1);
    EXPECT_EQ(frame_due(nullptr, 0), -1);
    taxi_frame_pacer broken = {0, 0, 1, 0};
    EXPECT_EQ(frame_due(&broken, 0), -1);
    presentation_clock = {};
    EXPECT_EQ(frame_due(&pacer, 0), -1);
}

// Deadline 1 at 60 FPS lies 166,666 counts (16.67 ms) ahead. 1 ms sleeps
// while more than 2 ms remain: 15 of them leave 16,666 counts, which 17
// yields of 0.1 ms pass.
TEST_F(FramePacer, SleepsOneMillisecondAtATimeThenYields)
{
    EXPECT_EQ(wait_until_due(), 33);
    EXPECT_EQ(fake.sleeps, 15u);
    EXPECT_EQ(fake.slept_ms, 15u);
    EXPECT_EQ(fake.yields, 17u);
    EXPECT_EQ(fake.now, 167000);
    EXPECT_EQ(pacer.next_frame, 2u);
    EXPECT_EQ(pacer.missed_frames, 0u);

    // Exactly 2 ms left yields; a count more sleeps.
    const int64_t deadline2 = 333333;
    fake.now = deadline2 - 20000;
    EXPECT_EQ(frame_due(&pacer, fake.now), 0);
    EXPECT_EQ(fake.sleeps, 15u);
    EXPECT_EQ(fake.yields, 18u);
    fake.now = deadline2 - 20001;
    EXPECT_EQ(frame_due(&pacer, fake.now), 0);
    EXPECT_EQ(fake.sleeps, 16u);
    fake.now = deadline2;
    EXPECT_EQ(frame_due(&pacer, fake.now), 1) << "due at the deadline itself";
    EXPECT_EQ(pacer.next_frame, 3u);
}

// Ten simulated seconds at 60 FPS present exactly 600 frames, each within
// one yield of its deadline, with no deadline missed.
TEST_F(FramePacer, LongRunPresentsEveryDeadlineOnce)
{
    for (uint64_t n = 1; n <= 600; ++n) {
        wait_until_due();
        const int64_t deadline = static_cast<int64_t>(n / 60) * 10000000 + static_cast<int64_t>(n % 60) * 10000000 / 60;
        ASSERT_GE(fake.now, deadline) << n;
        ASSERT_LT(fake.now - deadline, 1000) << n;
    }
    EXPECT_EQ(pacer.next_frame, 601u);
    EXPECT_EQ(pacer.missed_frames, 0u);
    EXPECT_GE(fake.now, 100000000);
    EXPECT_LT(fake.now, 100001000);
}

TEST_F(FramePacer, LateCallerSkipsMissedDeadlinesInsteadOfBursting)
{
    // Just past deadline 4 while deadline 1 is the next: one presentation,
    // three deadlines counted as missed, and the next one is deadline 5.
    fake.now = 666667;
    EXPECT_EQ(frame_due(&pacer, fake.now), 1);
    EXPECT_EQ(pacer.missed_frames, 3u);
    EXPECT_EQ(pacer.next_frame, 5u);
    EXPECT_EQ(frame_due(&pacer, fake.now), 0) << "no second frame at once";
    wait_until_due();
    EXPECT_GE(fake.now, 833333);
    EXPECT_EQ(pacer.next_frame, 6u);
    EXPECT_EQ(pacer.missed_frames, 3u);

    // Late by less than a period: nothing missed.
    fake.now = 1000000 + 100; // just past deadline 6
    EXPECT_EQ(frame_due(&pacer, fake.now), 1);
    EXPECT_EQ(pacer.next_frame, 7u);
    EXPECT_EQ(pacer.missed_frames, 3u);
}

// Deadline n lies n x frequency / rate counts (truncated) after the start,
// whatever the rate; a late caller's skipped deadlines are counted at that
// rate too. Each deadline is not due one count before and due on it.
TEST_F(FramePacer, DeadlinesFollowTheRate)
{
    const struct {
        const char *name;
        int64_t frequency;
        uint32_t rate;
        int64_t start;
        std::vector<int64_t> deadlines; // after the start, for n = 1, 2, ...
    } cases[] = {
        {"7 a second on a 1 kHz counter", 1000, 7, 500, {142, 285, 428, 571, 714, 857, 1000, 1142, 1285}},
        {"30 a second", 10000000, 30, 0, {333333, 666666, 1000000, 1333333}},
        {"120 a second from a negative start", 10000000, 120, -250000, {83333, 166666, 250000, 333333, 416666}},
    };
    for (const auto &c : cases) {
        fake = {};
        fake.frequency = c.frequency;
        fake.now = c.start;
        taxi_platform_clock_ops_fake(&clock, &fake);
        presentation_clock = clock;
        presentation_frame_rate = c.rate;
        ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0) << c.name;
        for (size_t i = 0; i < c.deadlines.size(); ++i) {
            const int64_t at = c.start + c.deadlines[i];
            EXPECT_EQ(frame_due(&pacer, at - 1), 0) << c.name << " deadline " << i + 1;
            EXPECT_EQ(frame_due(&pacer, at), 1) << c.name << " deadline " << i + 1;
        }
        EXPECT_EQ(pacer.next_frame, c.deadlines.size() + 1) << c.name;
        EXPECT_EQ(pacer.missed_frames, 0u) << c.name;
    }

    // 7 a second: 600 counts after the start lie past deadline 4 (571), so
    // deadlines 1 to 3 are missed and deadline 5 (714) is next.
    fake = {};
    fake.frequency = 1000;
    taxi_platform_clock_ops_fake(&clock, &fake);
    presentation_clock = clock;
    presentation_frame_rate = 7;
    ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0);
    EXPECT_EQ(frame_due(&pacer, 600), 1);
    EXPECT_EQ(pacer.missed_frames, 3u);
    EXPECT_EQ(pacer.next_frame, 5u);
    EXPECT_EQ(frame_due(&pacer, 713), 0);
    EXPECT_EQ(frame_due(&pacer, 714), 1);
}

// The Frame Rate setting can drop from 60 to 30 while the loop runs. Two
// seconds at 60 FPS leave next frame 121, which at 30 FPS would lie at 4.03
// s: without a restart nothing would be presented for two seconds. The
// deadlines restart from the call instead, on every waiting path.
TEST_F(FramePacer, LoweredRateRestartsTheDeadlinesFromNow)
{
    const struct {
        const char *name;
        uint8_t precise;
        uint8_t handheld_path;
    } cases[] = {
        {"sleep and yield", 0, 0},
        {"precise wait", 1, 0},
        {"handheld-structured path", 0, 1},
    };
    for (const auto &c : cases) {
        presentation_timer_release();
        presentation_timer_initialized = 0;
        fake = {};
        fake.frequency = 10000000;
        fake.yield_step = 1000;
        fake.spin_step = 500;
        taxi_platform_clock_ops_fake(&clock, &fake);
        presentation_clock = clock;
        precise_presentation_wait = c.precise;
        source_frame_active = c.handheld_path;
        presentation_frame_rate = 60;
        ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0) << c.name;
        for (int frame = 0; frame < 120; ++frame)
            wait_until_due();
        ASSERT_EQ(pacer.next_frame, 121u) << c.name;
        ASSERT_GE(fake.now, 20000000) << c.name;

        presentation_frame_rate = 30;
        const int64_t changed = fake.now;
        wait_until_due();
        EXPECT_GE(fake.now, changed + 333333) << c.name;
        EXPECT_LT(fake.now, changed + 333333 + 1000) << c.name << ": one period at 30 FPS, not two seconds";
        EXPECT_EQ(pacer.start_counter, changed) << c.name;
        EXPECT_EQ(pacer.next_frame, 2u) << c.name;
        EXPECT_EQ(pacer.missed_frames, 0u) << c.name;

        // And on at 30 FPS from there.
        wait_until_due();
        EXPECT_GE(fake.now, changed + 666666) << c.name;
        EXPECT_LT(fake.now, changed + 666666 + 1000) << c.name;
        EXPECT_EQ(pacer.next_frame, 3u) << c.name;
    }
}

TEST_F(FramePacer, UnlimitedRateIsAlwaysDue)
{
    presentation_frame_rate = 0;
    const taxi_frame_pacer before = pacer;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame_due(&pacer, fake.now), 1);
    EXPECT_EQ(pacer.next_frame, before.next_frame);
    EXPECT_EQ(pacer.missed_frames, 0u);
    EXPECT_EQ(fake.sleeps + fake.yields + fake.spins, 0u);
}

TEST_F(FramePacer, FirstCallHoldsTheTimerPeriodUntilRelease)
{
    fake.now = 0;
    frame_due(&pacer, fake.now);
    frame_due(&pacer, fake.now);
    EXPECT_EQ(presentation_timer_initialized, 1);
    EXPECT_EQ(presentation_timer_active, 1);
    EXPECT_EQ(fake.period_begins, 1u);
    presentation_timer_release();
    presentation_timer_release();
    EXPECT_EQ(fake.period_ends, 1u);
    EXPECT_EQ(presentation_timer_active, 0);

    // A refused period is not an error, and nothing is given back.
    presentation_timer_initialized = 0;
    fake.period_answer = -1;
    frame_due(&pacer, fake.now);
    EXPECT_EQ(presentation_timer_active, 0);
    presentation_timer_release();
    EXPECT_EQ(fake.period_ends, 1u);
}

TEST_F(FramePacer, HandheldStructuredPathSleepsDownToOneMillisecond)
{
    source_frame_active = 1;
    precise_presentation_wait = 1; // not used on this path
    fake.now = 166666 - 10001;
    EXPECT_EQ(frame_due(&pacer, fake.now), 0);
    EXPECT_EQ(fake.sleeps, 1u);
    fake.now = 166666 - 10000;
    EXPECT_EQ(frame_due(&pacer, fake.now), 0);
    EXPECT_EQ(fake.sleeps, 1u);
    EXPECT_EQ(fake.yields, 1u);
    EXPECT_EQ(fake.precise_arms, 0u);
    EXPECT_EQ(precise_spin_passes, 0u);
}

// The precise wait sleeps on the timer to 0.2 ms before the deadline, then
// spins: one wait of 164,666 units of 100 ns and four spins of 500 counts.
TEST_F(FramePacer, PreciseWaitStopsShortAndSpins)
{
    precise_presentation_wait = 1;
    EXPECT_EQ(wait_until_due(), 6);
    EXPECT_EQ(fake.precise_timers, 1u);
    EXPECT_EQ(fake.precise_arms, 1u);
    EXPECT_EQ(fake.last_due_100ns, 164666u);
    EXPECT_EQ(precise_timer_waits, 1u);
    EXPECT_EQ(precise_spin_passes, 4u);
    EXPECT_EQ(fake.sleeps, 0u);
    EXPECT_EQ(fake.now, 166666);
    presentation_timer_release();
    EXPECT_EQ(fake.precise_timers, 0u);
    EXPECT_EQ(precise_presentation_timer, nullptr);
}

TEST_F(FramePacer, PreciseDueTimeTruncatesToWholeUnits)
{
    // At 3 MHz deadline 1 lies at 50,000 counts and the margin is 600:
    // 49,400 counts are 164,666.67 units of 100 ns.
    fake.frequency = 3000000;
    taxi_platform_clock_ops_fake(&clock, &fake);
    presentation_clock = clock;
    ASSERT_EQ(frame_pacer_start(&pacer, &clock), 0);
    precise_presentation_wait = 1;
    EXPECT_EQ(frame_due(&pacer, 0), 0);
    EXPECT_EQ(fake.last_due_100ns, 164666u);
}

TEST_F(FramePacer, PreciseFailuresEndTheRun)
{
    precise_presentation_wait = 1;
    fake.precise_unavailable = 1;
    EXPECT_EXIT(frame_due(&pacer, 0), testing::ExitedWithCode(1), "^High resolution presentation timer unavailable\\.\n$");
    fake.precise_unavailable = 0;
    fake.precise_fail_arm = 1;
    EXPECT_EXIT(frame_due(&pacer, 0), testing::ExitedWithCode(1), "^Precise presentation wait failed\\.\n$");
    fake.precise_fail_arm = 0;
    fake.precise_fail_wait = 1;
    EXPECT_EXIT(frame_due(&pacer, 0), testing::ExitedWithCode(1), "^Precise presentation wait failed\\.\n$");
}
