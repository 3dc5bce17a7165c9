// Fake clock: a counter that moves only when a test or a sleep moves it.
#include "platform/clock.h"

// Simulates the clock operations on a counter in the test's own record, so that timing code runs
// without really waiting. Sleeps, yields, spin pauses and successful timer waits move the counter
// forward at once and count themselves. A precise timer is created, armed with an expiry in
// counter units, and waited on, which jumps the counter to that expiry. Switches in the record
// make creating, arming or waiting fail on demand.
struct fake_precise_timer {
    taxi_platform_clock_fake *owner;
    int armed;
    int64_t expiry;
};

namespace {

taxi_platform_clock_fake *fake_of(void *self) { return static_cast<taxi_platform_clock_fake *>(self); }

// Every conversion goes through here, so a frequency left at zero behaves like the system's.
int64_t frequency_of(const taxi_platform_clock_fake *fake)
{
    return fake->frequency > 0 ? fake->frequency : TAXI_PLATFORM_COUNTER_FREQUENCY;
}

int64_t fake_counter(void *self) { return fake_of(self)->now; }
int64_t fake_frequency(void *self) { return frequency_of(fake_of(self)); }

void fake_sleep_ms(void *self, uint32_t ms)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    fake->sleeps += 1;
    fake->slept_ms += ms;
    // Counts per millisecond times the milliseconds: at 10,000,000 counts a second, 5 ms move the
    // clock by 50,000.
    fake->now += frequency_of(fake) / 1000 * ms;
}

void fake_yield(void *self)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    fake->yields += 1;
    fake->now += fake->yield_step;
}

void fake_spin_pause(void *self)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    fake->spins += 1;
    fake->now += fake->spin_step;
}

int fake_period_begin(void *self, uint32_t)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    fake->period_begins += 1;
    return fake->period_answer;
}

int fake_period_end(void *self, uint32_t)
{
    fake_of(self)->period_ends += 1;
    return 0;
}

uint64_t fake_tick_ms(void *self)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    // Whole milliseconds, rounded down: 25,000 counts at the default frequency give 2. The divisor
    // is at least 1, so a frequency below 1000 cannot divide by zero, and a counter at or below
    // zero gives 0.
    return fake->now <= 0 ? 0 : static_cast<uint64_t>(fake->now / (frequency_of(fake) / 1000 > 0 ? frequency_of(fake) / 1000 : 1));
}

int fake_precise_create(void *self, taxi_platform_precise_timer **out)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    if (!out || fake->precise_unavailable)
        return -1;
    // Raised here and lowered by destroy, so a test can find leaked timers by a count that is not
    // zero.
    fake->precise_timers += 1;
    *out = reinterpret_cast<taxi_platform_precise_timer *>(new fake_precise_timer{fake, 0, 0});
    return 0;
}

int fake_precise_arm(void *self, taxi_platform_precise_timer *timer, uint64_t due_100ns)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    if (!timer)
        return -1;
    fake->precise_arms += 1;
    // Recorded as passed in, before 0 becomes 1 and even when arming is set to fail, so a test
    // sees exactly what was asked for.
    fake->last_due_100ns = due_100ns;
    if (fake->precise_fail_arm)
        return -1;
    fake_precise_timer *t = reinterpret_cast<fake_precise_timer *>(timer);
    if (due_100ns == 0)
        due_100ns = 1;
    // Counts of the fake's frequency for due_100ns units of 100 ns, rounded up.
    unsigned __int128 counts = (static_cast<unsigned __int128>(due_100ns) * static_cast<uint64_t>(frequency_of(fake)) +
                                9999999u) / 10000000u;
    t->armed = 1;
    // At 1,000,000 counts a second, 3 units of 100 ns are 0.3 counts and round up to 1, so a timer
    // never expires early. The cap at half the 64-bit range keeps an enormous due time from
    // overflowing the conversion.
    t->expiry = fake->now + static_cast<int64_t>(counts > INT64_MAX / 2 ? INT64_MAX / 2 : counts);
    return 0;
}

int fake_precise_wait(void *self, taxi_platform_precise_timer *timer, uint32_t)
{
    taxi_platform_clock_fake *fake = fake_of(self);
    if (!timer)
        return -1;
    fake->precise_waits += 1;
    fake_precise_timer *t = reinterpret_cast<fake_precise_timer *>(timer);
    // A failed wait leaves the clock and the arming as they were. The timeout argument is ignored,
    // so only the switch or an unarmed timer makes a wait fail.
    if (fake->precise_fail_wait || !t->armed)
        return -1;
    // If the clock has already passed the expiry it stays put, as time must not run backwards.
    if (fake->now < t->expiry)
        fake->now = t->expiry;
    // One arming serves one wait; a second wait fails until the timer is armed again.
    t->armed = 0;
    return 0;
}

void fake_precise_destroy(void *self, taxi_platform_precise_timer *timer)
{
    if (!timer)
        return;
    fake_of(self)->precise_timers -= 1;
    delete reinterpret_cast<fake_precise_timer *>(timer);
}

} // namespace

void taxi_platform_clock_ops_fake(taxi_platform_clock_ops *out, taxi_platform_clock_fake *fake)
{
    if (!out || !fake)
        return;
    // The operations work directly on the caller's record, which must outlive them and can be
    // changed between calls.
    out->self = fake;
    out->counter = fake_counter;
    out->frequency = fake_frequency;
    out->sleep_ms = fake_sleep_ms;
    out->yield = fake_yield;
    out->spin_pause = fake_spin_pause;
    out->timer_period_begin = fake_period_begin;
    out->timer_period_end = fake_period_end;
    out->tick_ms = fake_tick_ms;
    out->precise_timer_create = fake_precise_create;
    out->precise_timer_arm = fake_precise_arm;
    out->precise_timer_wait = fake_precise_wait;
    out->precise_timer_destroy = fake_precise_destroy;
}
