#pragma once

#include <cstdint>

#include "platform/clock.h"

// Presentation pacing: deadlines at a fixed rate from the pacer's start,
// short sleeps and yields until the next one, and no burst after a late
// frame (missed deadlines are skipped and counted).

// One per pacing loop (the main loop and the loading work each own one).
// Deadline n lies at start_counter + n x counter_frequency / rate.
struct taxi_frame_pacer {
    int64_t start_counter;     // counter value when pacing started
    int64_t counter_frequency; // counts a second
    uint64_t next_frame;       // index of the next deadline; 1 after set-up
    uint64_t missed_frames;    // deadlines skipped because the caller came too late
};

// Frames a second, 0 for unlimited (no pacing); from the Frame Rate setting.
extern uint32_t presentation_frame_rate;
// --precise-presentation-wait: wait on the high-resolution timer and spin the
// last fifth of a millisecond.
extern uint8_t precise_presentation_wait;
// Taken on the first frame_due call and held until the process exits.
extern uint8_t presentation_timer_initialized;
extern int32_t presentation_timer_active; // the 1 ms timer period is held
extern taxi_platform_precise_timer *precise_presentation_timer;
// Reported by the closing statistics.
extern uint32_t precise_timer_waits;
extern uint32_t precise_spin_passes;

// The clock the pacer sleeps, yields and waits on; the start-up copies the
// platform's clock here. A copy, because the exit-time release still uses it.
extern taxi_platform_clock_ops presentation_clock;

// Starts a pacer at the clock's current counter: next frame 1, none missed,
// so the first deadline lies one period ahead. -1 for a null argument or a
// clock without a counter or with a frequency below 1.
int frame_pacer_start(taxi_frame_pacer *pacer, const taxi_platform_clock_ops *clock);

// 1 when the next deadline has come at counter value `now` (the pacer then
// moves to the deadline after `now`, counting any it skipped), 0 after a
// short wait (at most a 1 ms sleep, never a sleep with 2 ms or less left, or
// 1 ms on the handheld-structured path). Callers pump their messages, read
// the counter again and call again. With rate 0 it answers 1 at once. -1
// for a null pacer, a pacer frequency below 1, or a clock without its
// operations.
//
// The first call of the process registers presentation_timer_release with
// atexit, raises the timer resolution to 1 ms and, for the precise wait,
// creates the high-resolution timer.
int frame_due(taxi_frame_pacer *pacer, int64_t now);

// Closes the precise timer and gives back the 1 ms timer period. Registered
// with atexit by the first frame_due call; safe to call more than once.
void presentation_timer_release();
