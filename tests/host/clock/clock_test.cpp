/*
 * Checks the conversion of elapsed nanoseconds into whole frames. The caller owns a phase, the
 * part of a frame already elapsed, in units of 1/262,144 ns; each advance adds the new time to it,
 * hands out the whole frames and keeps the remainder for the next call. A table covers accepted
 * input up to the overflow bound, another the refusals, a long run compares the sum of many
 * advances with one exact division, and the last test reads the phase as a fraction.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "host/clock/clock.h"

namespace {

struct advance_case {
    const char *name;
    uint64_t phase;
    uint64_t elapsed_ns;
    uint32_t frames;
    uint64_t phase_after;
};

} // namespace

TEST(Clock, AdvanceTurnsNanosecondsIntoWholeFrames)
{
    // A frame is 4,389,000,000,000 units. 16,742,707 ns times 262,144 is 4,389,000,183,808, so one
    // frame comes out and 183,808 units stay.
    const advance_case cases[] = {
        {"nothing elapsed", 0, 0, 0, 0},
        {"one ns short of a frame", 0, 16742706, 0, 4388999921664ull},
        {"just past a frame", 0, 16742707, 1, 183808},
        {"a tenth of a second", 0, 100000000, 5, 4269400000000ull},
        {"last valid phase, no time", TAXI_CLOCK_PHASE_MAX, 0, 0, TAXI_CLOCK_PHASE_MAX},
        {"last valid phase carries", TAXI_CLOCK_PHASE_MAX, 1, 1, 262143},
        // The largest elapsed time accepted: the sum stays below 2^64.
        {"bound from phase 0", 0, 70368744177663ull, 4202949, 912709289472ull},
        {"bound from the last phase", TAXI_CLOCK_PHASE_MAX, 70368727434957ull, 4202949, 912709367807ull},
    };
    for (const advance_case &c : cases) {
        uint64_t phase = c.phase;
        // Starts at a value no row expects, so a row with 0 frames also proves that the output is
        // written.
        uint32_t frames = 0xDEADu;
        EXPECT_EQ(taxi_clock_advance(&phase, c.elapsed_ns, &frames), 0) << c.name;
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(phase, c.phase_after) << c.name;
    }
}

TEST(Clock, AdvanceRefusesAnInvalidPhaseOrAnOverflowingSum)
{
    // The sum of phase and shifted time must fit 64 bits: from phase 0 the first refused time is
    // 2^46 ns, since 2^46 times 2^18 is 2^64. A phase already held lowers that bound.
    const struct {
        const char *name;
        uint64_t phase;
        uint64_t elapsed_ns;
    } cases[] = {
        {"phase of a whole frame", TAXI_CLOCK_FRAME_PHASE, 0},
        {"phase far out", UINT64_MAX, 0},
        {"one past the bound from phase 0", 0, 70368744177664ull},
        {"one past the bound from the last phase", TAXI_CLOCK_PHASE_MAX, 70368727434958ull},
        {"largest count", 0, UINT64_MAX},
    };
    for (const auto &c : cases) {
        uint64_t phase = c.phase;
        // A refusal must leave both outputs as they were, so the check below looks for this same
        // 77.
        uint32_t frames = 77;
        EXPECT_EQ(taxi_clock_advance(&phase, c.elapsed_ns, &frames), -1) << c.name;
        EXPECT_EQ(phase, c.phase) << c.name;
        EXPECT_EQ(frames, 77u) << c.name;
    }
    uint64_t phase = 0;
    uint32_t frames = 0;
    EXPECT_EQ(taxi_clock_advance(nullptr, 1, &frames), -1);
    EXPECT_EQ(taxi_clock_advance(&phase, 1, nullptr), -1);
}

// Over a long run of irregular loop turns the frames counted add up to
// exactly the frames in the total time, and the phase is the exact
// remainder: nothing is lost or gained by cutting the time into turns.
TEST(Clock, LongRunDoesNotDrift)
{
    uint64_t phase = 0;
    uint64_t frames_total = 0;
    unsigned __int128 ns_total = 0;
    uint32_t lcg = 12345;
    for (int turn = 0; turn < 1000000; ++turn) {
        lcg = lcg * 1664525u + 1013904223u;
        uint64_t elapsed = lcg % 50000000u; // 0..50 ms, about seven hours in all
        uint32_t frames = 0;
        // The phase carries over from turn to turn; resetting it here would lose a fraction of a
        // frame each time.
        ASSERT_EQ(taxi_clock_advance(&phase, elapsed, &frames), 0);
        frames_total += frames;
        ns_total += elapsed;
    }
    unsigned __int128 units = ns_total << 18;
    EXPECT_EQ(frames_total, static_cast<uint64_t>(units / TAXI_CLOCK_FRAME_PHASE));
    EXPECT_EQ(phase, static_cast<uint64_t>(units % TAXI_CLOCK_FRAME_PHASE));
    // About 59.7275 frames a second.
    double seconds = static_cast<double>(ns_total) / 1e9;
    // The unfinished last frame costs less than 1 frame in about 25,000 seconds, under 0.00004 a
    // second, so it fits the tolerance.
    EXPECT_NEAR(static_cast<double>(frames_total) / seconds, 59.7275, 1e-4);
}

TEST(Clock, AlphaIsTheElapsedFractionOfTheFrame)
{
    uint64_t phase = 0;
    EXPECT_EQ(taxi_clock_alpha(&phase), 0.0);
    // A quarter frame is a whole number of units, 1,097,250,000,000, so the comparison with 0.25
    // can be exact.
    phase = TAXI_CLOCK_FRAME_PHASE / 4;
    EXPECT_EQ(taxi_clock_alpha(&phase), 0.25);
    phase = TAXI_CLOCK_PHASE_MAX;
    EXPECT_LT(taxi_clock_alpha(&phase), 1.0);
    EXPECT_GT(taxi_clock_alpha(&phase), 0.999999);
    EXPECT_EQ(taxi_clock_alpha(nullptr), 0.0);
}
