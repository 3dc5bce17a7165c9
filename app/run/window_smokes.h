#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/run/run.h"
#include "audio/audio_channel.h"
#include "audio/music_tracker.h"
#include "host/clock/host_time.h"
#include "platform/files.h"
#include "platform/window.h"
#include "sim/vehicle/vehicle.h"

// The window smokes: runs of the main loop that present a fixed number of
// frames and then end by themselves with what they measured (presentation
// intervals, the loop's work, the live host's updates). Three of them inject
// a host event at a fixed presented frame and check that the game came
// through it unchanged: a respawn with a stale frame delta and a slow reset,
// sixty frames without focus, and a resize, two fullscreen switches and a
// restore of the window while it drives (transitions made through the
// platform's window services, as a user's would be).

// What the loop hands the end of a smoke after its frame.
struct app_window_smoke_loop {
    int32_t frame_width, frame_height; // the frame just drawn
    uint32_t host_rebases;             // elapsed-clock rebases after drive resets
    uint64_t missed_deadlines;         // the pacer's skipped deadlines
    uint64_t audio_ticks;              // handheld frames the elapsed clock delivered
};

// What the focus smoke holds still while the window counts as unfocused.
struct app_focus_copy {
    taxi_vehicle car;
    taxi_host_time host_time;
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT];
    taxi_music_tracker music; // the music's channels
    uint64_t audio_frames;
    uint32_t updates;
};

// What a window transition must leave as it was.
struct app_transition_copy {
    taxi_vehicle car;
    taxi_host_time host_time;
};

struct app_window_smoke {
    uint32_t frames;    // presented frames of the smoke (0: no smoke)
    uint32_t presented; // presented so far
    uint8_t elapsed;    // native elapsed time
    uint8_t credits;    // the credits smoke (its own intervals file)
    uint8_t respawn;    // --respawn-clock-smoke
    uint8_t focus;      // --focus-suspend-smoke
    // The respawn: injected once.
    uint8_t respawn_injected;
    uint8_t tape_replay; // a clock tape is replayed: its end, not the frame count, ends the loop
    uint8_t unused[2];
    // The focus smoke: the presented-frame counter of its hook, the copy
    // taken when the focus went and the frames found unchanged since.
    uint32_t focus_frame;
    uint32_t focus_unchanged;
    app_focus_copy focus_copy;
    // The live window smoke: the next stage (4 once all have run), the
    // window rectangle before the loop, and the render target's draws and
    // presents before the loop's first frame.
    uint8_t live_window;
    uint8_t unused2[3];
    uint32_t stage;
    taxi_platform_rect saved;
    uint32_t draws_before, presents_before;
    std::FILE *out; // the report lines (null: standard output)
};

// The smoke's frames and kind from the options; everything else zero.
void app_window_smoke_begin(app_window_smoke *smoke, const app_options *options);

// Just before the loop's first turn: the live window smoke keeps the
// window's rectangle and the render target's counts from here.
void app_window_smoke_loop_begin(app_window_smoke *smoke, const app_run *run, taxi_platform_window *window);

// The live window smoke's stage of a due turn: stage s runs once 60 x (s + 1)
// frames were presented. Stage 0 gives the window a client area of 320x400
// where it stands, stages 1 and 2 switch fullscreen on and off, stage 3
// puts back the rectangle of before the loop; each must leave the car and
// the live clock as they were and print its line. Null, or the sentence.
const char *app_window_smoke_live_window(app_window_smoke *smoke, const app_run *run, taxi_platform_window *window);

// The respawn (before the loop reads its clock): once, as soon as 120
// frames were presented, the presented delta becomes a stale 11, the drive
// is reset and the reset takes 120 ms more; the loop's rebase must then
// start the delta at 1 again and leave those 120 ms out of elapsed time.
// Null, or the sentence.
const char *app_window_smoke_respawn(app_window_smoke *smoke, app_run *run);

// The focus of a due turn: the focus smoke's presented frames 120 to 179
// count as unfocused. The state copied at frame 120 must hold on frames 121
// to 180 ("Focus suspension advanced source state."). Null, or the
// sentence.
const char *app_window_smoke_focus(app_window_smoke *smoke, const app_run *run, int32_t *focus);

// After each presented frame: counts it, and (unless a clock tape is
// replayed, whose end ends the loop instead) once the smoke has all its
// frames (or the credits smoke's credits are done, or the handheld-
// structured smoke reached its goal: app_source_path_goal_met) writes the intervals
// file, prints the presentation and work lines and the injected events'
// verdicts, and sets *ended. Null, or the sentence with which the run ends.
const char *app_window_smoke_end(app_window_smoke *smoke, app_run *run, const app_window_smoke_loop *loop,
                                 int *ended);

// The presentation intervals, summarised: their mean, the one at index
// n x 95 / 100 of the n sorted ascending, and the largest. `scratch` holds
// `count` values. 0, or -1 with no interval (or a bad argument).
struct app_presentation_summary {
    double mean, p95, max;
};
int app_presentation_summarise(const double *intervals, uint32_t count, double *scratch,
                               app_presentation_summary *out);

// The intervals file at `path`: "interval,swap_return_ms" and one row per
// interval, written whole or not at all. Null, "Visible presentation trace
// open failed." or "Visible presentation trace write failed.".
const char *app_presentation_intervals_write(const taxi_platform_file_ops *files, const char *path,
                                             const double *intervals, uint32_t count);

// The live window smoke.
extern app_window_smoke window_smoke;
