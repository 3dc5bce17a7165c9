/*
 * Checks the platform's events, threads and lock. One test polls events with a zero timeout on a
 * single thread, to pin down which event answers and which is cleared. The other passes a handoff
 * to a worker thread and back through two events, then joins it.
 */
#include <gtest/gtest.h>

#include "platform/thread.h"

namespace {

// Shared by the test and its worker. `seen` is a plain int: the worker writes it before setting
// `done`, and the test reads it after the wait and the join.
struct handoff {
    taxi_platform_event *go;
    taxi_platform_event *done;
    int seen;
};

// Waits for `go`, records it, answers on `done`.
int worker(void *arg)
{
    // The test keeps the handoff on its stack, so it has to join this thread before returning.
    handoff *h = static_cast<handoff *>(arg);
    taxi_platform_event *events[] = {h->go};
    if (taxi_platform_event_wait_any(events, 1, TAXI_PLATFORM_WAIT_INFINITE) != 0)
        return 1;
    h->seen = 1;
    taxi_platform_event_set(h->done);
    // An exit code other than 0 and 1, so the join is shown to pass on this very value.
    return 7;
}

TEST(PlatformThread, AutoAndManualResetEvents)
{
    taxi_platform_event *stop = nullptr, *completion = nullptr;
    // The first argument chooses manual reset (1) or auto reset (0); the second, 0, leaves the
    // event unset, as the first poll below confirms.
    ASSERT_EQ(taxi_platform_event_create(1, 0, &stop), 0);
    ASSERT_EQ(taxi_platform_event_create(0, 0, &completion), 0);
    taxi_platform_event *both[] = {stop, completion};

    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), TAXI_PLATFORM_WAIT_TIMEOUT);
    taxi_platform_event_set(completion);
    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), 1);
    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), TAXI_PLATFORM_WAIT_TIMEOUT)
        << "the wait that an auto-reset event released cleared it";

    // With both set, index 0 answers and only that event is looked at: `completion` stays set
    // through two waits and answers 1 once `stop` is reset.
    taxi_platform_event_set(stop);
    taxi_platform_event_set(completion);
    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), 0) << "the lowest set event answers";
    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), 0) << "a manual-reset event stays set";
    taxi_platform_event_reset(stop);
    EXPECT_EQ(taxi_platform_event_wait_any(both, 2, 0), 1);

    // An empty list, a null list and a null entry are each refused with -1 instead of timing out.
    EXPECT_EQ(taxi_platform_event_wait_any(both, 0, 0), -1);
    EXPECT_EQ(taxi_platform_event_wait_any(nullptr, 1, 0), -1);
    taxi_platform_event *with_null[] = {stop, nullptr};
    EXPECT_EQ(taxi_platform_event_wait_any(with_null, 2, 0), -1);
    taxi_platform_event_destroy(stop);
    taxi_platform_event_destroy(completion);
}

TEST(PlatformThread, WorkerWakesOnAnotherThreadsEvent)
{
    handoff h{};
    ASSERT_EQ(taxi_platform_event_create(0, 0, &h.go), 0);
    ASSERT_EQ(taxi_platform_event_create(0, 0, &h.done), 0);
    taxi_platform_thread *thread = nullptr;
    ASSERT_EQ(taxi_platform_thread_start(worker, &h, &thread), 0);
    // The worker may not be waiting yet. That does no harm, as an auto-reset event stays set until
    // a wait takes it.
    taxi_platform_event_set(h.go);
    taxi_platform_event *done[] = {h.done};
    EXPECT_EQ(taxi_platform_event_wait_any(done, 1, TAXI_PLATFORM_WAIT_INFINITE), 0);
    int code = 0;
    EXPECT_EQ(taxi_platform_thread_join(thread, &code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(h.seen, 1);

    taxi_platform_lock *lock = nullptr;
    ASSERT_EQ(taxi_platform_lock_create(&lock), 0);
    taxi_platform_lock_enter(lock);
    taxi_platform_lock_leave(lock);
    taxi_platform_lock_destroy(lock);
    // Destroyed only after the join: the worker could still be inside its set of `done` when the
    // test wakes from it.
    taxi_platform_event_destroy(h.go);
    taxi_platform_event_destroy(h.done);
}

} // namespace
