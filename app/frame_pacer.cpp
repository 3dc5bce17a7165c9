#include "app/frame_pacer.h"

#include <cstdlib>

#include "app/fail.h"
#include "host/source/source_frame.h"

uint32_t presentation_frame_rate = 60;
uint8_t precise_presentation_wait = 0;
uint8_t presentation_timer_initialized = 0;
int32_t presentation_timer_active = 0;
taxi_platform_precise_timer *precise_presentation_timer = nullptr;
uint32_t precise_timer_waits = 0;
uint32_t precise_spin_passes = 0;
taxi_platform_clock_ops presentation_clock = {};

namespace {

bool release_registered = false;

bool clock_usable(const taxi_platform_clock_ops &c)
{
    return c.sleep_ms && c.yield && c.spin_pause && c.timer_period_begin && c.timer_period_end &&
           c.precise_timer_create && c.precise_timer_arm && c.precise_timer_wait && c.precise_timer_destroy;
}

void presentation_timer_setup()
{
    presentation_timer_initialized = 1;
    // Registered once per process: the release is safe to repeat, but the
    // exit list must not fill up with copies of it.
    bool registered = release_registered;
    if (!registered && std::atexit(presentation_timer_release) == 0)
        registered = release_registered = true;
    if (!registered) {
        if (precise_presentation_wait)
            fail("Precise timer cleanup registration failed.");
        // Without the release at exit the timer period is not raised.
        return;
    }
    presentation_timer_active = presentation_clock.timer_period_begin(presentation_clock.self, 1) == 0 ? 1 : 0;
    if (precise_presentation_wait) {
        taxi_platform_precise_timer *timer = nullptr;
        if (presentation_clock.precise_timer_create(presentation_clock.self, &timer) != 0 || !timer)
            fail("High resolution presentation timer unavailable.");
        precise_presentation_timer = timer;
    }
}

// Counter value of deadline `n`, split so that the products stay small:
// start + (n / rate) x frequency + ((n mod rate) x frequency) / rate. Worked
// in 128 bits, so that no signed product can overflow however long the run.
__int128 deadline_of(const taxi_frame_pacer *pacer, uint64_t n, uint32_t rate)
{
    const __int128 frequency = pacer->counter_frequency;
    return static_cast<__int128>(pacer->start_counter) + static_cast<__int128>(n / rate) * frequency +
           (static_cast<__int128>(n % rate) * frequency) / rate;
}

} // namespace

int frame_pacer_start(taxi_frame_pacer *pacer, const taxi_platform_clock_ops *clock)
{
    if (!pacer || !clock || !clock->counter || !clock->frequency)
        return -1;
    const int64_t frequency = clock->frequency(clock->self);
    if (frequency < 1)
        return -1;
    pacer->start_counter = clock->counter(clock->self);
    pacer->counter_frequency = frequency;
    pacer->next_frame = 1;
    pacer->missed_frames = 0;
    return 0;
}

int frame_due(taxi_frame_pacer *pacer, int64_t now)
{
    if (!pacer || pacer->counter_frequency < 1 || !clock_usable(presentation_clock))
        return -1;
    if (!presentation_timer_initialized)
        presentation_timer_setup();

    const uint32_t rate = presentation_frame_rate;
    if (rate == 0)
        return 1;

    const int64_t frequency = pacer->counter_frequency;
    __int128 remaining = deadline_of(pacer, pacer->next_frame, rate) - now;
    // A pacer that keeps time never has its next deadline more than one
    // period (rounded up) ahead. Further ahead means next_frame was counted
    // at a higher rate: the Frame Rate setting was lowered while the loop
    // ran. Read at the new rate, that index would hold every frame back for
    // as long as the run had lasted, so the deadlines restart from now as
    // the owner's set-up starts them; the missed count stays.
    const __int128 period_ceil = (static_cast<__int128>(frequency) + rate - 1) / rate;
    if (remaining > period_ceil) {
        pacer->start_counter = now;
        pacer->next_frame = 1;
        remaining = deadline_of(pacer, 1, rate) - now;
    }
    if (remaining <= 0) {
        // Due. A caller that comes late skips the deadlines it missed rather
        // than presenting a burst of frames to catch up.
        const __int128 elapsed = (static_cast<__int128>(now) - pacer->start_counter) * rate / frequency;
        if (elapsed > static_cast<__int128>(pacer->next_frame)) {
            pacer->missed_frames += static_cast<uint64_t>(elapsed - pacer->next_frame);
            pacer->next_frame = static_cast<uint64_t>(elapsed) + 1;
        } else {
            pacer->next_frame += 1;
        }
        return 1;
    }

    const taxi_platform_clock_ops &clock = presentation_clock;
    // The handheld-structured path paces this way even with the precise wait.
    if (source_frame_active == 1) {
        if (remaining > frequency / 1000)
            clock.sleep_ms(clock.self, 1);
        else
            clock.yield(clock.self);
        return 0;
    }
    if (precise_presentation_wait) {
        const int64_t margin = frequency / 5000; // 0.2 ms, spun
        if (remaining <= margin) {
            clock.spin_pause(clock.self);
            precise_spin_passes += 1;
            return 0;
        }
        // The wait stops the margin short of the deadline; in 100 ns units,
        // truncated, at least one.
        __int128 due_100ns = (remaining - margin) * 10000000 / frequency;
        if (due_100ns < 1)
            due_100ns = 1;
        if (clock.precise_timer_arm(clock.self, precise_presentation_timer, static_cast<uint64_t>(due_100ns)) != 0 ||
            clock.precise_timer_wait(clock.self, precise_presentation_timer, 1000) != 0)
            fail("Precise presentation wait failed.");
        precise_timer_waits += 1;
        return 0;
    }
    // A 1 ms sleep can overshoot, so it is taken only while more than 2 ms
    // remain; closer to the deadline the thread only yields.
    if (remaining > frequency / 500)
        clock.sleep_ms(clock.self, 1);
    else
        clock.yield(clock.self);
    return 0;
}

void presentation_timer_release()
{
    const taxi_platform_clock_ops &clock = presentation_clock;
    if (precise_presentation_timer) {
        if (clock.precise_timer_destroy)
            clock.precise_timer_destroy(clock.self, precise_presentation_timer);
        precise_presentation_timer = nullptr;
    }
    if (presentation_timer_active) {
        if (clock.timer_period_end)
            clock.timer_period_end(clock.self, 1);
        presentation_timer_active = 0;
    }
}
