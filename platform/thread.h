#pragma once

#include <cstdint>

// Threads, a lock and events for the audio host: one worker thread, one lock
// around everything both threads touch, an auto-reset completion event and a
// manual-reset stop event, and a wait for whichever of several events comes
// first. Built on the C++ standard library, so there is one back end. A
// thread formats and parses numbers in the "C" locale whatever another
// thread sets for the process.

struct taxi_platform_thread;
struct taxi_platform_lock;
struct taxi_platform_event;

enum : uint32_t { TAXI_PLATFORM_WAIT_INFINITE = 0xFFFFFFFFu };
// Answer of taxi_platform_event_wait_any when the time ran out.
enum { TAXI_PLATFORM_WAIT_TIMEOUT = -2 };

// Starts a thread running body(arg); its answer is the thread's exit code.
int taxi_platform_thread_start(int (*body)(void *arg), void *arg, taxi_platform_thread **out);
// Waits without limit for the thread to end, stores its exit code (when
// `exit_code` is not null) and releases the handle.
int taxi_platform_thread_join(taxi_platform_thread *thread, int *exit_code);

// A lock is not recursive: the thread that holds it must not enter it again.
int taxi_platform_lock_create(taxi_platform_lock **out);
void taxi_platform_lock_destroy(taxi_platform_lock *lock);
void taxi_platform_lock_enter(taxi_platform_lock *lock);
void taxi_platform_lock_leave(taxi_platform_lock *lock);

// An event is set or clear. A manual-reset event stays set until reset; an
// auto-reset event is cleared again by the one wait that it releases.
int taxi_platform_event_create(int manual_reset, int initially_set, taxi_platform_event **out);
void taxi_platform_event_destroy(taxi_platform_event *event);
// Safe from any thread, including the audio device's.
int taxi_platform_event_set(taxi_platform_event *event);
int taxi_platform_event_reset(taxi_platform_event *event);
// Waits until one of `count` events (1..8) is set: answers the index of the
// lowest set one (clearing it when it is auto-reset), TAXI_PLATFORM_WAIT_TIMEOUT
// after `timeout_ms` (TAXI_PLATFORM_WAIT_INFINITE: no limit), -1 for bad
// arguments.
int taxi_platform_event_wait_any(taxi_platform_event *const *events, uint32_t count, uint32_t timeout_ms);
