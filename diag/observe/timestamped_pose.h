#pragma once

#include <cstdint>
#include <cstdio>

#include "diag/observe/presented_pose.h"
#include "display/scene/effect_render.h"
#include "display/scene/render_history.h"
#include "rules/fares/fare_display.h"

struct taxi_drive_session;

// The timestamped presentation: a short history of simulation poses, each
// stamped with the start of its handheld frame in nanoseconds, from which
// the pose at the display time (the frame start plus the clock phase, less
// a presentation delay) is interpolated; with an optional trace line per
// presented frame.

// What the frame about to be drawn knows of the game and the clock.
struct diag_pose_frame {
    uint8_t enabled;        // --timestamped-presentation
    uint8_t orbited;        // the mouse orbits the drive camera (or its distance differs from the drive's)
    uint32_t reset_revision; // the drive's reset revision
    int32_t focus;
    uint32_t camera_mode;
    uint32_t frame_counter; // of the live host clock
    uint64_t phase;         // of the live host clock
    uint64_t delay_ns;      // presentation delay
    uint32_t host_updates;  // gameplay updates so far
    taxi_render_pose pose;  // the pose of the latest update
    int32_t heading;        // its motion heading (12-bit fixed point)
    // What each push copies into the ring slot it uses: the drive's traffic,
    // passengers, camera offsets, cash, tip, panel, guidance and effects
    // (null: none), and the rank HUD of the source frame or the Bound HUD
    // (null: none shown).
    const taxi_drive_session *drive;
    const taxi_rank_display_owner *rank_owner;
    int32_t turn_guidance_frame;
};

struct diag_timestamped_presentation {
    taxi_render_pose_history history;
    int32_t headings[16]; // per ring slot, with the pose
    uint8_t seen_valid;   // a frame was seen since the start
    uint32_t seen_revision;
    int32_t seen_focus;
    uint32_t seen_mode;
    uint32_t seen_updates;
    uint8_t pushed; // the seen-updates marker is set
    // Per ring slot, the nine effects as their push projected them and
    // each effect slot's generation then.
    taxi_effect_presentation effect_history[TAXI_PRESENTATION_SLOTS][TAXI_PRESENTED_EFFECTS];
    uint64_t effect_generations[TAXI_PRESENTATION_SLOTS][TAXI_PRESENTED_EFFECTS];
    // The per-slot copies and the presented effects the draws read (null:
    // kept nowhere).
    taxi_presented_frame *frame;
    uint64_t effect_blends;
    uint64_t effect_snaps[2]; // snaps, and all effects presented
    // Outputs.
    taxi_render_pose presented_pose;
    uint8_t presented_pose_valid;
    taxi_render_bracket presented_bracket;
    int32_t presented_motion_heading;
    taxi_effect_request presented_effect_requests[TAXI_PRESENTED_EFFECTS];
    int32_t presented_effect_count;
};

// The frame's start in nanoseconds: frame_counter x 4,389,000,000,000 / 2^18,
// rounded down.
uint64_t diag_frame_start_ns(uint32_t frame_counter);

// Prepares the pose presented with the frame about to be drawn; with `trace`
// open, writes and flushes its line. Null, or the sentence. A copy that
// fails refuses the push: "Rank presentation snapshot failed." or
// "Presentation effect cache association failed.".
const char *prepare_timestamped_pose(diag_timestamped_presentation *state, const diag_pose_frame *frame,
                                     std::FILE *trace);
