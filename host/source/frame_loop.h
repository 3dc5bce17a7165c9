#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frontend/menus/pause_menu.h"
#include "host/drive/drive_session.h"
#include "host/restart/restart_host.h"
#include "host/source/source_input.h"
#include "host/source/source_viewer.h"

// The handheld-structured frame loop: one iteration per main-loop turn runs
// the live game in the handheld's own frame order. An idle frame ticks the
// game once, prepares the ordinary frame and begins its presentation; a
// waiting frame is polled until the frame events of real elapsed time have
// run its services, and only then is the published frame drawn, with a
// check that drawing left every canonical game owner as it was. The pause
// menu's Retry and Quit and the expiry of the main clock start their exit
// fades here and hand over to the restart host or to the parent.
//
// Every failure comes back as the sentence with which the run ends (null:
// done).

enum : uint32_t {
    SOURCE_PROFILE_STAGE_PREPARE_TOTAL = 4,
    SOURCE_PROFILE_STAGE_SIMULATION = 5,
    SOURCE_PROFILE_STAGE_PROJECTION = 6,
    SOURCE_PROFILE_STAGE_GRAPHICS_PREPARE = 7,
    SOURCE_PROFILE_STAGE_WAIT_BEGIN = 9,
    SOURCE_PROFILE_STAGE_PUBLICATION = 10,
    SOURCE_PROFILE_STAGE_EMPTY_POLL = 11,
    SOURCE_PROFILE_STAGE_RENDER_TOTAL = 12,
    SOURCE_PROFILE_STAGE_SNAPSHOT_BEFORE = 13,
    SOURCE_PROFILE_STAGE_DRAW_SUBMIT = 14,
    SOURCE_PROFILE_STAGE_PURITY_CHECK = 16,
    SOURCE_PROFILE_STAGE_HOST_TRACE_IO = 17,
    SOURCE_OWNER_REGIONS = 24,
};

// The parent's phases (source_parent_phase).
enum : int32_t {
    SOURCE_PARENT_IDLE = 0,     // the menus
    SOURCE_PARENT_ENTERED = 1,  // the driver was confirmed; the city loads under the restart flow
    SOURCE_PARENT_DRIVING = 2,
    SOURCE_PARENT_CREDITS = 3,  // the credits after a Quit
    SOURCE_PARENT_RESULTS = 4,  // the result children after the main clock expired
};

// The taxi of a tick as the frame is given it: its sprite frame, the half
// plan's scale and the two halves' centres, the driver, the heading with the
// sine and cosine of its negation, the taxi's position, and its projected
// point and depth.
struct source_frame_taxi {
    uint32_t frame;
    uint32_t driver;
    int32_t position[3];
    int32_t heading;
    int32_t sine, cosine;
    int32_t point[2];
    int32_t depth;
    int32_t scale;
    int32_t centres[4];
};

// The ordinary frame's input of a taxi: its frame and driver's variant, the
// halves at their depth, the scale, the sine and cosine, loaded now at
// double size.
void source_frame_taxi_input(const source_frame_taxi *taxi, taxi_ordinary_frame_input *out);

// One record that drawing must never change.
struct source_owner_region {
    const void *data;
    size_t size;
};

// The program's services of an iteration. Sentence hooks give null when
// done; a null hook does nothing.
struct source_frame_loop_hooks {
    void *user;
    // One game tick with the frame's pad (the live tick of a direct drive);
    // *effects takes the count of the drive's effect requests it left.
    const char *(*tick)(void *user, const taxi_xbox_pad *pad, uint32_t *effects);
    // The taxi of the tick just run, projected for the ordinary frame: 1
    // planned (*out filled), 0 not projectable (no projection or a depth of
    // 0 or less), -1 the half plan failed.
    int (*taxi_input)(void *user, source_frame_taxi *out);
    // Binds the render target and draws the published frame at the
    // target's size; the GL error check is the hook's.
    const char *(*draw)(void *user, int32_t width, int32_t height);
    // The target read back after a finish as RGB bytes, OpenGL's row order
    // (the bottom row first): 0, or -1.
    int (*read_rgb)(void *user, uint8_t *rgb, int32_t width, int32_t height);
    // The pause controller's step sampled from the driving key model (the
    // pause menu's own; the three blocking bytes: fade running, game-start
    // intro, the fare's pause block): 0, or -1.
    int (*pause_control)(taxi_pause_menu *menu, const taxi_input_state *keys, uint8_t block1, uint8_t block2,
                         uint8_t block3, taxi_pause_events *events);
    // The music paused (1) or resumed (2), with the effects disabled or
    // restored with it.
    void (*music)(void *user, uint32_t mode);
    // The parent (its own user data): the credits after a confirmed Quit
    // with credits due, the return to the main menu, the result children
    // after the expiry.
    void *parent_user;
    const char *(*quit_credits_begin)(void *user);
    const char *(*return_menu)(void *user);
    const char *(*results_begin)(void *user);
    // The lifecycle smoke's checks (hooks.user): after the pause
    // controller's sample of an idle frame, and at each publication before
    // its draw.
    const char *(*sampled)(void *user);
    const char *(*published)(void *user);
    // After each frame begin (hooks.user): what the publication will be
    // checked against.
    const char *(*begun)(void *user);
    // The taxi source capture (hooks.user; null: not capturing): the record
    // of the frame just prepared, and at its publication the record's check
    // and its copy into the history.
    void (*capture_prepared)(void *user);
    const char *(*capture_published)(void *user);
};

// What the run asked for.
struct source_frame_loop_options {
    uint8_t requested;         // source_frame_requested
    uint8_t startup_mode;      // the run is the front end's
    uint8_t parent_requested;  // the handheld-structured parent owns the run
    uint8_t retry_requested;
    uint8_t retry_smoke;
    uint8_t attract;           // an attract drive or the attract AI
    uint8_t challenge;         // a challenge drive
    uint8_t unused;
    const char *retry_capture_path; // TAXI_NATIVE_RETRY_CAPTURE (null: none)
    std::FILE *host_time_trace;      // null: none
    std::FILE *out;                  // the report lines (null: standard output)
};

struct source_frame_loop {
    source_frame_loop_options options;
    source_frame_loop_hooks hooks;
    source_frame_host *host;
    source_restart_state *restart;
    const source_restart_links *restart_links; // bound before each exit fade
    source_input_state *input;
    taxi_drive_session *drive;
    taxi_pause_runtime *pause;
    taxi_pause_frame *pause_frame;
    const taxi_input_state *keys;  // driving_buttons
    taxi_palette_fade *city_fade;  // the gameplay fade
    int32_t *city_fade_cap;
    uint8_t *music_byte;           // the exit's music byte goes here (music_context)
    const uint64_t *audio_frames;  // produced audio frames (null: none)
    int32_t *parent_phase;         // source_parent_phase
    const uint32_t *parent_entries;
    int32_t target_width, target_height;
    // The canonical game owners, snapshot before each draw.
    source_owner_region owners[SOURCE_OWNER_REGIONS];
    size_t owner_count;
    std::vector<uint8_t> snapshot;

    source_frame_taxi taxi; // of the frame last prepared
    int64_t frequency;
    uint32_t live_host_updates;
    int64_t commits, prepares;     // source_commits, source_prepares
    uint64_t wait_commits, wait_begins;
    uint64_t gpu_draws, purity_checks;
    uint8_t retry_capture_written;
    uint8_t unused[3];
};

// The regions' bytes one after the other into *bytes, and 1 while every
// region still holds the bytes taken (0 once one differs).
void source_regions_take(const source_owner_region *regions, size_t count, std::vector<uint8_t> *bytes);
int source_regions_same(const source_owner_region *regions, size_t count, const std::vector<uint8_t> &bytes);

// The owners the frame loop checks around each draw: the HUD owner, the live
// taxi owner's records, the frame cache, the first 8 bytes of the session
// record, the published snapshot, the car, the drive context, the passenger
// scene and the actor effects. -1 when there is no room.
int source_frame_loop_owner(source_frame_loop *loop, const void *data, size_t size);
void source_frame_loop_canonical_owners(source_frame_loop *loop);

// One iteration (frequency: the performance counter's; advance 0 while the
// window may not advance: the clock is then re-based instead).
const char *source_frame_iteration(source_frame_loop *loop, int64_t frequency, int advance);

// The expiry fade's entry (flag set, parent path, main clock expired, Quit
// not confirmed), else a palette fade step of the frame's own fade; *result
// (may be null) takes the host frame fade that also becomes the gameplay
// fade. Null, or the sentence.
const char *source_frame_fade_tick(source_frame_loop *loop, int flag, taxi_palette_fade *result);

// The Retry capture as a binary PPM: "P6\n%d %d\n255\n" and the rows from
// the top row down, given rows read bottom row first. Null, or the sentence.
const char *source_retry_capture_write(const char *path, const uint8_t *rgb_bottom_up, int32_t width,
                                       int32_t height);
