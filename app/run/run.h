#pragma once

#include <cstdint>

#include "app/options/options.h"
#include "app/run/frame_stats.h"
#include "app/startup/startup.h"
#include "gpu/world_compose.h"
#include "host/drive/drive_session.h"
#include "platform/platform.h"

// The program's runs after start-up: the scripted drive block, then either
// the snapshot run or the window branch (its set-up and the main loop),
// then the closing reports and the shutdown. They share one record.

// What the handheld frames of native elapsed time delivered, counted by
// whichever path advanced the live clock (the main loop's elapsed clock or
// the handheld-structured frame loop); only ever incremented.
struct app_frame_event_counts {
    uint64_t events;       // frame events delivered
    uint64_t callbacks;    // do-nothing VBlank callbacks run
    uint64_t acknowledged; // frame events whose ownership held
    uint64_t audio_ticks;  // audio frames made by frame events
    uint64_t wait_begins;  // frame waits begun
    uint64_t wait_signals; // frame waits signalled
    uint64_t wait_commits; // presentations committed by a frame wait
};

struct app_run {
    app_startup *startup;
    app_options *options;
    const taxi_platform *platform;
    taxi_drive_session *drive;       // the loaded drive, null outside the driving prototype
    uint8_t frontend;                // the interactive front end owns the run (it starts the drive)

    // The frame: the drive as the composers read it, the effect sprite
    // requests of the last tick, and what was loaded for drawing.
    taxi_compose_drive compose;
    int32_t effect_count;
    int art_loaded;
    int mesh_uploaded;
    // Bit 0: the scene draw leaves the live flag out (the Flag scene check).
    uint32_t flag_scene_mask;

    // The window branch: the quit request, presented frames and the
    // statistics that the closing reports read.
    uint8_t window_quit_requested;
    uint64_t presented_frames;
    uint32_t live_host_updates;
    app_frame_event_counts frame_events; // the elapsed clock's frame events and frame waits, at the loop's end
    app_frame_stats stats;
    app_live_snapshot live;
    uint32_t live_4k_rendered, live_4k_completed; // frames of the live 4K check
};

// Where the runs call modules that are built later. An empty entry does
// nothing (a check that is not there passes).
struct app_run_links {
    // The drive block's challenge fixtures: before and after each scripted
    // tick (c), and after the run; null or the sentence to end with.
    const char *(*before_tick)(app_run *run, int32_t c);
    const char *(*after_tick)(app_run *run, int32_t c);
    const char *(*after_ticks)(app_run *run);
    // The snapshot run's checks before its draw and before its BMP.
    const char *(*snapshot_checks)(app_run *run);
    // The window branch's reference driving, source profile, handheld-
    // structured parent and resource or cold-entry checks. The last
    // answers 1 when it ran a whole check and the program ends with 0.
    const char *(*reference_driving)(app_run *run);
    const char *(*source_profile)(app_run *run);
    const char *(*parent_boot)(app_run *run);
    int (*source_checks)(app_run *run, const char **failure);
    // The main loop's reference driving: the due updates of a turn of the
    // driving prototype instead of its ticks (used with a reference
    // schedule), and the closing check after the loop. Null or the sentence.
    const char *(*reference_commit)(app_run *run, int32_t focus);
    const char *(*reference_report)(app_run *run);
    // The pose presented with the frame about to be drawn (the timestamped
    // presentation). Null or the sentence.
    const char *(*frame_pose)(app_run *run, int32_t focus);
};
extern app_run_links run_links;

// Everything after start-up; the exit status (0). A failure ends the run
// through fail.
int app_run_after_startup(app_startup *startup, app_options *options, const taxi_platform *platform);
