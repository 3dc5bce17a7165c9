#pragma once

#include <cstddef>

#include <cstdint>
#include <cstdio>

#include "app/run/run.h"

// The window branch: its set-up (show the window, fullscreen, the pacer,
// the audio, the first presented frame of native elapsed time, the live
// host clock and its frame event, the loop state) and the main loop, one
// turn per iteration: audio and window messages, the presentation
// deadline, the real time since the previous due turn turned into whole
// handheld frames of ticks, one frame drawn and presented, and in native
// elapsed time the handheld clock advanced from the time after the swap.
//
// The loop ends on the quit message (a window manager's close, SIGTERM or
// SIGINT), on a set `window_quit_requested`, when a window run of
// `--audio-smoke-frames N` has presented its N frames, or, with a clock tape
// replayed, once the tape is consumed (the frame count then does not count).

// 1 ends the loop at its next check.
extern uint8_t window_quit_requested;

// The set-up and the loop. Null when the loop ended, else the sentence to
// end the run with. *finished is 1 when a check of the set-up ran whole
// and the program ends with 0 without the loop.
const char *app_window_branch(app_run *run, int *finished);

// The window's monitor and its current mode as the system reports them,
// one "DISPLAY DIAGNOSTIC" line to `out`: 1 when printed, 0 when either
// query fails (nothing printed).
int app_display_diagnostic(const taxi_platform_window_ops *w, taxi_platform_window *window, std::FILE *out);

// The driving prototype's window title after the ticks: the stopped title
// while the simulation error is latched, else the drive's own; with
// customers, the fare diagnostic title (clocks in seconds, the money, the
// destination, its distance and arrow) formatted into `buffer`.
const char *app_drive_window_title(const app_run *run, char *buffer, size_t size);

// A due turn's elapsed counter span in seconds, clamped to 0..0.1 so that a
// stall turns into at most six handheld frames of ticks, not a burst.
double app_turn_seconds(int64_t elapsed, int64_t frequency);

// The most time one elapsed clock step catches up: a tenth of a second, at
// most six handheld frames (and their audio frames).
enum : uint64_t { APP_ELAPSED_CATCH_UP_NS = 100000000 };

// The nanoseconds the elapsed clock step after a swap delivers for the
// counter span since its origin: the span in ns, truncated, 0 for a span or
// frequency below 1, and at most APP_ELAPSED_CATCH_UP_NS. The cap keeps a
// slow machine from a runaway: each passed frame writes an audio frame,
// waiting for room when the queue is full, and that wait is part of the
// next step's span; uncapped, a turn longer than the queue holds makes the
// next one longer still. The time above the cap is dropped, so the game
// runs slower than real time there instead of freezing.
uint64_t app_elapsed_catch_up_ns(int64_t span, int64_t frequency);

// The handheld frames one native-elapsed gameplay update covers: the
// presented delta when it is 1..60, else 1.
int32_t app_update_ticks(int32_t delta);
