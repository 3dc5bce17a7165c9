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
};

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
    std::FILE *out; // the report lines (null: standard output)
};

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

// One turn of the handheld-structured path under the smoke (in place of
// the plain frame iteration). Null, or the sentence.
const char *source_lifecycle_turn(source_lifecycle *lifecycle, source_frame_loop *loop, int64_t frequency,
                                  int focus);
