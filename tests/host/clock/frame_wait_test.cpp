/*
 * Checks two ways to wait for a number of VBlank signals, which arrive as bit 0 of a shared flags
 * word. The blocking wait calls a service until the signals have come, while the pending wait is
 * begun once and then polled by its caller. Both drop a stale signal at the start, clear the bit
 * between signals and leave the last one set. A wait that is not enabled, or has a count of 0,
 * completes without waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/clock/frame_wait.h"

namespace {

// A service that sees the wait's flags on entry and signals the VBlank on
// every `period`-th call.
struct vblank_source {
    // Used as a divisor, so it must not be 0.
    int period;
    int calls;
    int fail_on; // call number that fails, 0 for none
    std::vector<uint16_t> flags_seen;
};

// Notes the flags before it signals, so the list shows what the wait had cleared, not what this
// call sets.
int serve(void *user, taxi_frame_wait_state *wait)
{
    vblank_source *s = static_cast<vblank_source *>(user);
    s->flags_seen.push_back(wait->flags);
    s->calls += 1;
    // Checked before the signal: the failing call never sets the flag.
    if (s->calls == s->fail_on)
        return -1;
    if (s->calls % s->period == 0)
        taxi_frame_wait_signal(wait);
    return 0;
}

} // namespace

TEST(FrameWait, WaitSeesEachSignalSeparately)
{
    // A stale signal from before the wait must not count.
    taxi_frame_wait_state wait = {1, 1};
    // A signal on every second call and three signals to wait for make six calls. Had the stale
    // signal counted, four would have been enough.
    vblank_source s{2, 0, 0, {}};
    ASSERT_EQ(taxi_frame_wait(&wait, 3, serve, &s), 0);
    EXPECT_EQ(s.calls, 6);
    EXPECT_EQ(s.flags_seen, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wait.flags, 1);

    // The signal sets the whole word, and the wait clears only bit 0.
    wait.flags = 0x8000;
    ASSERT_EQ(taxi_frame_wait_signal(&wait), 0);
    EXPECT_EQ(wait.flags, 1);
    wait.flags = 0x8001;
    s = {1, 0, 0, {}};
    ASSERT_EQ(taxi_frame_wait(&wait, 1, serve, &s), 0);
    // Bit 0 is gone but bit 15 is still there when the service runs; the signal then overwrites
    // the word with 1.
    EXPECT_EQ(s.flags_seen, (std::vector<uint16_t>{0x8000}));
    EXPECT_EQ(taxi_frame_wait_signal(nullptr), -1);
}

TEST(FrameWait, WaitReturnsAtOnceOrFails)
{
    vblank_source s{1, 0, 0, {}};
    taxi_frame_wait_state disabled = {0, 0};
    // Only the value 1 enables the wait; 2 counts as disabled, so even a null service is accepted.
    taxi_frame_wait_state other = {2, 0};
    taxi_frame_wait_state enabled = {1, 0};
    EXPECT_EQ(taxi_frame_wait(&disabled, 3, serve, &s), 0);
    EXPECT_EQ(taxi_frame_wait(&other, 3, nullptr, nullptr), 0);
    EXPECT_EQ(taxi_frame_wait(&enabled, 0, nullptr, nullptr), 0);
    EXPECT_EQ(s.calls, 0);
    EXPECT_EQ(taxi_frame_wait(nullptr, 1, serve, &s), -1);
    // Here a signal really has to be awaited, so a missing service is an error.
    EXPECT_EQ(taxi_frame_wait(&enabled, 1, nullptr, nullptr), -1);

    // With a period of 100 no signal comes before the third call fails, so only the failure can
    // end this wait.
    s = {100, 0, 3, {}};
    EXPECT_EQ(taxi_frame_wait(&enabled, 1, serve, &s), -1);
    EXPECT_EQ(s.calls, 3) << "a failing service ends the wait";
}

// A poll answers 0 while signals are outstanding, 1 once when the wait completes and -1 when no
// wait is active.
TEST(FrameWait, PendingWaitCountsSignalsAcrossPolls)
{
    taxi_frame_wait_state wait = {1, 1};
    taxi_frame_wait_pending pending = {};
    ASSERT_EQ(taxi_frame_wait_pending_begin(&pending, &wait, 2), 0);
    EXPECT_EQ(wait.flags, 0) << "begin clears a stale signal";
    EXPECT_EQ(pending.remaining, 2);
    EXPECT_EQ(pending.active, 1);
    EXPECT_EQ(taxi_frame_wait_pending_begin(&pending, &wait, 1), -1) << "already active";

    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), 0);
    taxi_frame_wait_signal(&wait);
    // This poll takes one signal: remaining falls from 2 to 1 and the flag is cleared, or the next
    // poll would count the same signal again.
    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), 0);
    EXPECT_EQ(pending.remaining, 1);
    EXPECT_EQ(wait.flags, 0) << "the next signal is awaited afresh";
    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), 0);
    taxi_frame_wait_signal(&wait);
    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), 1);
    EXPECT_EQ(pending.active, 0);
    EXPECT_EQ(wait.flags, 1) << "the last signal is left for others to see";
    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), -1) << "idle again";
}

TEST(FrameWait, PendingWaitWithNothingToAwaitIsDoneAtOnce)
{
    // Begin answers 1 at once and leaves the flag alone. The record still owes one poll that
    // answers 1 before it is idle, so a caller that only looks at polls sees the completion too.
    const struct {
        const char *name;
        int16_t enabled;
        uint8_t count;
    } cases[] = {{"disabled", 0, 3}, {"enabled other than 1", -1, 3}, {"count 0", 1, 0}};
    for (const auto &c : cases) {
        taxi_frame_wait_state wait = {c.enabled, 1};
        taxi_frame_wait_pending pending = {};
        EXPECT_EQ(taxi_frame_wait_pending_begin(&pending, &wait, c.count), 1) << c.name;
        EXPECT_EQ(wait.flags, 1) << c.name;
        EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), 1) << c.name;
        EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), -1) << c.name;
    }
}

TEST(FrameWait, PendingRefusalsAndCancel)
{
    taxi_frame_wait_state wait = {1, 0};
    taxi_frame_wait_pending pending = {};
    EXPECT_EQ(taxi_frame_wait_pending_begin(nullptr, &wait, 1), -1);
    EXPECT_EQ(taxi_frame_wait_pending_begin(&pending, nullptr, 1), -1);
    EXPECT_EQ(pending.active, 0);
    EXPECT_EQ(taxi_frame_wait_pending_poll(nullptr), -1);
    EXPECT_EQ(taxi_frame_wait_pending_poll(&pending), -1);
    // Marked active but without a wait state to read: the poll must refuse it.
    taxi_frame_wait_pending waitless = {nullptr, 1, 1};
    EXPECT_EQ(taxi_frame_wait_pending_poll(&waitless), -1);

    ASSERT_EQ(taxi_frame_wait_pending_begin(&pending, &wait, 5), 0);
    // Cancelling also drops the pointer to the wait state, so the record no longer refers to it.
    taxi_frame_wait_pending_cancel(&pending);
    EXPECT_EQ(pending.wait, nullptr);
    EXPECT_EQ(pending.remaining, 0);
    EXPECT_EQ(pending.active, 0);
    EXPECT_EQ(taxi_frame_wait_pending_begin(&pending, &wait, 1), 0) << "a cancelled record can begin again";
    taxi_frame_wait_pending_cancel(nullptr);
}
