#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/source/frame_loop.h"

// The frame lifecycle smoke: the handheld-structured frame loop taken
// through a focus loss and a drive reset while it drives. After 60
// presented frames the window counts as unfocused for 60 more, during
// which every owner of the frame, the game and its audio must hold still
// (the pending frame included); one focused iteration then resumes it. Once
// it has published a dozen frames again, the drive is reset with a stale
// frame delta and slow reset work, and the next iteration must start the
// delta afresh, keep the clock's phase and counter and leave the reset's
// time out of elapsed time. Then the lifecycle pad's script plays.

enum : uint32_t {
    SOURCE_LIFECYCLE_RUNNING = 0,  // before the focus window
    SOURCE_LIFECYCLE_UNFOCUSED = 1,
    SOURCE_LIFECYCLE_RESUMED = 2,  // the reset test is due
    SOURCE_LIFECYCLE_RESET = 3,    // the reset test has passed; the pad's script plays
    SOURCE_LIFECYCLE_FOCUS_AFTER = 60,   // presented frames before the focus goes
    SOURCE_LIFECYCLE_FOCUS_FRAMES = 60,  // presented frames without focus
    SOURCE_LIFECYCLE_RESET_AFTER = 12,   // commits after the resume before the reset
    SOURCE_LIFECYCLE_STALE_DELTA = 11,
    SOURCE_LIFECYCLE_RESET_WORK_MS = 120,
    SOURCE_LIFECYCLE_REGIONS = 40,
    SOURCE_LIFECYCLE_SCRIPT_STEPS = 87,    // the pad script's steps 0..86
};

// The program's services of the smoke. Sentence hooks give null when done.
struct source_lifecycle_links {
    void *user;
    uint32_t (*presented)(void *user);   // frames presented so far
    const char *(*reset)(void *user);    // the drive's full reset
    void (*sleep_ms)(void *user, uint32_t ms);
    // Records outside the frame loop that the focus window holds still
    // besides the loop's own (the driving keys, the effect channels).
    source_owner_region extra[4];
    size_t extra_count;
    // The pad script's step of the last input read (-1: none played), and
    // the flags the pause must close: the music's playing byte and the
    // sound effects' gate.
    int32_t (*step)(void *user);
    const uint8_t *music_playing;
    const uint8_t *effects_gate;
};

// What the pause controller must show after a step of the script: paused,
// its cursor and its confirmation row.
struct source_lifecycle_pause {
    uint8_t paused, cursor, row;
};
source_lifecycle_pause source_lifecycle_pause_expected(uint32_t step);

// What a frame's begin leaves for its publication: the palette banks with
// the registrations they are made from, the frame fade and its level, the
// palette request the presentation serves after its wait (0 none, 1 the
// normal palette, 2 the greyed one), the presentation's delta by which the
// fade steps, and whether the game was paused.
struct source_lifecycle_begin {
    taxi_palette_registration table;
    taxi_palette_ram banks;
    taxi_registered_fade fade;
    int32_t level;
    uint32_t delta;
    uint8_t request;
    uint8_t paused;
    uint8_t valid;
    uint8_t unused;
};

// The publication's palette as the begin's record makes it: the gameplay
// transfer of a pending request, then one step of the frame fade, over
// copies, from the graphics image. 0, or -1 when a transfer refuses.
int source_lifecycle_palette_reference(const source_lifecycle_begin *begin, const uint8_t *image,
                                       uint64_t image_size, taxi_palette_ram *banks, taxi_registered_fade *fade);

// 1 when the publication consumed the palette request as the script wants:
// every pending request is gone after the wait, and the greyed one is
// served exactly while paused or at steps 81-82 (the confirmation's Start
// closes the menu with it); else 0.
int source_lifecycle_request_consumed(const source_lifecycle_begin *begin, int32_t step, uint8_t request_after);

struct source_lifecycle {
    source_lifecycle_links links;
    uint32_t state;
    uint32_t window_frames;   // distinct presented frames of the focus window
    uint32_t last_presented;
    uint32_t focus_windows;   // focus windows completed
    uint32_t reset_tests;     // reset tests passed
    int64_t resume_commits;   // commits when the window ended
    int64_t reset_commits;    // commits when the reset ran (the pad settles from here)
    // What the focus window holds still: the regions, their bytes, and the
    // viewer record less its clock fields.
    source_owner_region regions[SOURCE_LIFECYCLE_REGIONS];
    size_t region_count;
    std::vector<uint8_t> frozen;
    std::vector<uint8_t> viewer;
    // The script: the last step sampled and published, the steps seen, the
    // menu's closings (resume branches) and the publications while paused,
    // with what the last paused publication showed of the game.
    int32_t last_sampled, last_published;
    uint32_t steps_sampled, steps_published, resume_branches, paused_publications;
    uint8_t paused_seen;
    uint8_t unused[3];
    taxi_vehicle paused_car;
    taxi_actor_effects paused_effects;
    int32_t paused_clock;
    int32_t paused_total;
    source_lifecycle_begin begin; // of the frame now waiting
    uint32_t palette_steps;       // script steps whose published palette matched
    std::FILE *out; // the report lines (null: standard output)
};

// Starts a lifecycle record: everything zero, no step sampled or published.
void source_lifecycle_init(source_lifecycle *lifecycle);

// The lifecycle's regions over the loop's records (the frame host, the live
// clock, frame event and frame wait, the car, drive context, passenger
// scene and effects, the live taxi owners, the frame pad, the session
// record and frame cache, the loop's and the host's counters) and the
// links' extra ones. -1 when they do not fit.
int source_lifecycle_regions(source_lifecycle *lifecycle, const source_frame_loop *loop);

// Takes the copy the focus window holds.
void source_lifecycle_freeze(source_lifecycle *lifecycle, const source_frame_loop *loop);

// 0 while every owner holds the bytes of the copy; else -1 with
// "Source lifecycle focus suspension changed native frame/game/audio
// owners." in *failure.
int source_lifecycle_assert_frozen(const source_lifecycle *lifecycle, const source_frame_loop *loop,
                                   const char **failure);

// The script's checks after the pause controller sampled a step: the step
// is new, the controller shows what the step asks for with no choice made,
// the music and effects are shut while paused, and the closings ask for
// their palettes (Resume at steps 73 and 85, Start from the confirmation at
// 81). Null, or the sentence.
const char *source_lifecycle_sampled(source_lifecycle *lifecycle, const source_frame_loop *loop);

// Takes the begin's record of the frame just begun.
void source_lifecycle_begun(source_lifecycle *lifecycle, const source_frame_loop *loop);

// The checks at a publication: the published palette banks and the frame
// fade are those of the begin's record after its reference transfer (the
// first differing colour is printed), the palette request was consumed as
// the script wants; the script's step follows the last one, and while
// paused the car, its effects, the main clock and the presentation's
// running total (held while paused) stay.
// Null, or the sentence.
const char *source_lifecycle_published(source_lifecycle *lifecycle, const source_frame_loop *loop);

// After the loop: the whole smoke ran (the focus window of 60 frames, one
// reset, the script's 87 steps each sampled and published with its palette
// matched, its three
// closings, at least 80 publications while paused, the menu closed at the
// end) and "PASS SOURCE LIFECYCLE" is printed; else "Source lifecycle
// coverage incomplete.".
const char *source_lifecycle_coverage(const source_lifecycle *lifecycle, const source_frame_loop *loop);

// One turn of the handheld-structured path under the smoke (in place of
// the plain frame iteration). Null, or the sentence.
const char *source_lifecycle_turn(source_lifecycle *lifecycle, source_frame_loop *loop, int64_t frequency,
                                  int focus);
