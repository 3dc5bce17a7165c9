/*
 * Checks the host clock record, which joins the phase, a wrapping frame counter and the frame time
 * of the last presentation. An advance turns nanoseconds into frames and moves the counter, with
 * or without a service call per frame. A presentation compares that counter with the one it last
 * saw and updates delta, total, tick and parity, so time has to be advanced before a presentation
 * comes due.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/clock/host_time.h"

namespace {

// The record is filled with 0x5A first, so a field the reset fails to write shows up as garbage
// instead of passing as zero.
taxi_host_time fresh()
{
    taxi_host_time t;
    std::memset(&t, 0x5A, sizeof t);
    EXPECT_EQ(taxi_host_time_reset(&t), 0);
    return t;
}

struct frame_log {
    taxi_host_time *clock;
    std::vector<uint32_t> counters;
    std::vector<uint64_t> phases; // the clock's phase as each call saw it
    // What the callback returns to the advance.
    int answer;
};

int log_frame(void *user, uint32_t frame_counter)
{
    frame_log *log = static_cast<frame_log *>(user);
    log->counters.push_back(frame_counter);
    log->phases.push_back(log->clock->phase);
    // The counter moves one frame at a time: each call finds the clock at the frame it is told
    // about, not at the final count.
    EXPECT_EQ(log->clock->frame_counter, frame_counter);
    return log->answer;
}

} // namespace

TEST(HostTime, ResetLeavesOnlyTheDeltaAtOne)
{
    taxi_host_time t = fresh();
    EXPECT_EQ(t.phase, 0u);
    EXPECT_EQ(t.frame_counter, 0u);
    EXPECT_EQ(t.presented.last_counter, 0u);
    EXPECT_EQ(t.presented.total, 0);
    EXPECT_EQ(t.presented.tick, 0);
    EXPECT_EQ(t.presented.delta, 1);
    EXPECT_EQ(t.presented.parity, 0);
    EXPECT_EQ(taxi_host_time_reset(nullptr), -1);
}

TEST(HostTime, AdvanceCountsFramesAndRefusesWithoutChange)
{
    taxi_host_time t = fresh();
    int32_t frames = -1;
    ASSERT_EQ(taxi_host_time_advance(&t, 100000000, &frames), 0);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(t.frame_counter, 5u);
    EXPECT_EQ(t.phase, 4269400000000ull);

    // The frame counter wraps at 2^32.
    t.frame_counter = 0xFFFFFFFEu;
    // The phase left by the first advance makes this one 6 frames instead of 5, and 0xFFFFFFFE
    // plus 6 wraps to 4.
    ASSERT_EQ(taxi_host_time_advance(&t, 100000000, &frames), 0);
    EXPECT_EQ(frames, 6); // 4,269,400,000,000 + 26,214,400,000,000 units
    EXPECT_EQ(t.frame_counter, 4u);

    taxi_host_time before = t;
    // Exactly one whole frame; the largest valid phase is one unit less. The snapshot gets the
    // same value so that the comparison finds only changes made by the call.
    before.phase = t.phase = 4389000000000ull; // not a valid phase
    frames = 99;
    EXPECT_EQ(taxi_host_time_advance(&t, 1, &frames), -1);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    EXPECT_EQ(frames, 99);
    EXPECT_EQ(taxi_host_time_advance(nullptr, 1, &frames), -1);
    EXPECT_EQ(taxi_host_time_advance(&t, 1, nullptr), -1);
}

TEST(HostTime, ServicedAdvanceCallsOncePerFrameAfterStoringThePhase)
{
    taxi_host_time t = fresh();
    t.frame_counter = 10;
    frame_log log{&t, {}, {}, -1}; // a failing service does not fail the advance
    int32_t frames = -1;
    ASSERT_EQ(taxi_host_time_advance_serviced(&t, 100000000, log_frame, &log, &frames), 0);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(log.counters, (std::vector<uint32_t>{11, 12, 13, 14, 15}));
    // All five calls see the final phase, so it is stored before the first of them.
    EXPECT_EQ(log.phases, std::vector<uint64_t>(5, 4269400000000ull));
    EXPECT_EQ(t.frame_counter, 15u);

    // No whole frame: no call, zero frames.
    log.counters.clear();
    // 1,000 ns add 262,144,000 units to 4,269,400,000,000, which is still short of a frame.
    ASSERT_EQ(taxi_host_time_advance_serviced(&t, 1000, log_frame, &log, &frames), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(log.counters.empty());

    taxi_host_time before = t;
    EXPECT_EQ(taxi_host_time_advance_serviced(&t, 1000, nullptr, &log, &frames), -1);
    EXPECT_EQ(taxi_host_time_advance_serviced(&t, 1000, log_frame, &log, nullptr), -1);
    EXPECT_EQ(taxi_host_time_advance_serviced(nullptr, 1000, log_frame, &log, &frames), -1);
    // The elapsed time is too large to convert; the refusal comes before any service call.
    EXPECT_EQ(taxi_host_time_advance_serviced(&t, UINT64_MAX, log_frame, &log, &frames), -1);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    EXPECT_TRUE(log.counters.empty());
}

TEST(HostTime, PresentationsWaitForTheirFrames)
{
    taxi_host_time t = fresh();
    // The number of frames to wait for must lie in 1..60, the same range as the delta.
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 0), -1);
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 61), -1);
    EXPECT_EQ(taxi_host_time_present_after_ticks(nullptr, 0, 1), -1);
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 1), 0) << "no frame passed";
    EXPECT_EQ(taxi_host_time_present_due(&t, 0), 0);
    EXPECT_EQ(taxi_host_time_present_due(nullptr, 0), -1);

    t.frame_counter = 3;
    // Three frames have passed and four are asked for, so the answer is 0, not an error.
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 4), 0);
    EXPECT_EQ(t.presented.tick, 0) << "a refused presentation changes nothing";
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 3), 1);
    EXPECT_EQ(t.presented.delta, 3);
    EXPECT_EQ(t.presented.last_counter, 3u);
    EXPECT_EQ(t.presented.total, 3);
    EXPECT_EQ(t.presented.tick, 4);
    EXPECT_EQ(t.presented.parity, 1);

    t.frame_counter = 103;
    EXPECT_EQ(taxi_host_time_present_due(&t, 1), 1);
    // 100 frames passed since counter 3, but the delta stops at 60.
    EXPECT_EQ(t.presented.delta, 60);
    EXPECT_EQ(t.presented.total, 3) << "paused";
    EXPECT_EQ(t.presented.tick, 8);

    // Across the counter's wrap the unsigned distance still counts.
    t.presented.last_counter = 0xFFFFFFFFu;
    t.frame_counter = 1;
    // From 0xFFFFFFFF to 1 is a distance of 2: too few for 3, enough for the next line.
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 3), 0);
    EXPECT_EQ(taxi_host_time_present_after_ticks(&t, 0, 2), 1);
    EXPECT_EQ(t.presented.delta, 2);

    // The unconditional form presents although no frame has passed since the last one, and the
    // delta is still at least 1.
    ASSERT_EQ(taxi_host_time_present(&t, 0), 0);
    EXPECT_EQ(t.presented.delta, 1);
    EXPECT_EQ(taxi_host_time_present(nullptr, 0), -1);
}
