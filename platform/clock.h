#pragma once

#include <cstdint>

// Time services: the performance counter (10,000,000 counts a second from the
// monotonic clock), sleeps and yields for frame pacing, the timer-resolution
// request, the high-resolution waitable timer of the precise presentation
// wait, and a millisecond tick count.

// A high-resolution one-shot timer. Opaque; each back end has its own.
struct taxi_platform_precise_timer;

// Counts per second of the performance counter.
enum : int64_t { TAXI_PLATFORM_COUNTER_FREQUENCY = 10000000 };

struct taxi_platform_clock_ops {
    void *self;
    // Monotonic performance counter, in counts of `frequency` per second.
    int64_t (*counter)(void *self);
    // Counts per second (TAXI_PLATFORM_COUNTER_FREQUENCY for the system).
    int64_t (*frequency)(void *self);
    // Sleeps at least `ms` milliseconds.
    void (*sleep_ms)(void *self, uint32_t ms);
    // Gives the rest of the time slice to another thread.
    void (*yield)(void *self);
    // One spin-wait pause instruction.
    void (*spin_pause)(void *self);
    // Raises (and releases) the system timer resolution to `ms`. Sleeps are
    // already fine-grained here, so the system back end does nothing and
    // answers 0.
    int (*timer_period_begin)(void *self, uint32_t ms);
    int (*timer_period_end)(void *self, uint32_t ms);
    // Milliseconds since an arbitrary start, monotonic, 64-bit.
    uint64_t (*tick_ms)(void *self);
    // Creates a high-resolution timer; -1 when none is available.
    int (*precise_timer_create)(void *self, taxi_platform_precise_timer **out);
    // Arms the timer to expire `due_100ns` units of 100 ns from now (0 is
    // taken as 1), replacing an earlier arming; -1 on failure.
    int (*precise_timer_arm)(void *self, taxi_platform_precise_timer *timer, uint64_t due_100ns);
    // Waits for the armed timer to expire, at most `timeout_ms`: 0 when it
    // expired, -1 on a timeout or a failure.
    int (*precise_timer_wait)(void *self, taxi_platform_precise_timer *timer, uint32_t timeout_ms);
    void (*precise_timer_destroy)(void *self, taxi_platform_precise_timer *timer);
};

// System back end: CLOCK_MONOTONIC, nanosleep, sched_yield, timerfd.
void taxi_platform_clock_ops_posix(taxi_platform_clock_ops *out);

// Nanoseconds in `counts` counter units at `frequency` counts a second,
// truncated, without the overflow of counts x 10^9 (which passes 2^64 after
// 18 s at 10^9 counts a second). A negative count or a frequency below 1
// gives 0. The result saturates at UINT64_MAX.
uint64_t taxi_platform_counter_to_ns(int64_t counts, int64_t frequency);

// ---- Test back end ----------------------------------------------------------

// Fake clock: time moves only when the test or a sleep moves it, so pacing
// code runs deterministically. Plain record; zero-initialise, then set
// `frequency` (0 is taken as TAXI_PLATFORM_COUNTER_FREQUENCY).
struct taxi_platform_clock_fake {
    int64_t now;                 // current counter value
    int64_t frequency;           // counts per second
    int64_t yield_step;          // counts that a yield moves the clock
    int64_t spin_step;           // counts that a spin pause moves the clock
    uint32_t sleeps;             // sleep_ms calls (each moves the clock by its ms)
    uint64_t slept_ms;           // their milliseconds
    uint32_t yields;
    uint32_t spins;
    uint32_t period_begins;
    uint32_t period_ends;
    int period_answer;           // answer of timer_period_begin
    int precise_unavailable;     // 1: precise_timer_create fails
    int precise_fail_arm;        // 1: arming fails
    int precise_fail_wait;       // 1: waits fail (as on a time-out)
    uint32_t precise_timers;     // timers created and not destroyed
    uint32_t precise_arms;
    uint32_t precise_waits;
    uint64_t last_due_100ns;     // due time of the last arming
};

// A successful precise wait moves the clock to the armed expiry.
void taxi_platform_clock_ops_fake(taxi_platform_clock_ops *out, taxi_platform_clock_fake *fake);
