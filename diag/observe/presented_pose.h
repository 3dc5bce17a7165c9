#pragma once

#include <cstdint>

#include "display/scene/render_history.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/passenger_scene.h"
#include "sim/effects/effect_sprite.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_presentation.h"

// The timestamped presentation: the pose prepared for the frame about to be
// drawn, the bracket of the two history entries it lies between, and, per
// entry of the pose history, the copies of what the drawing reads taken with
// each pose. The diagnostics keep and fill it (only with the timestamped
// presentation on; otherwise `valid` stays 0 and the draws use the live
// state); the draws read it.

enum : uint32_t {
    TAXI_PRESENTATION_SLOTS = 16, // one per entry of the pose history's ring
    TAXI_PRESENTED_EFFECTS = 9,
};

// The angle words of the presented pose (a taxi_render_pose: point a the
// taxi's position, point b the camera eye).
enum : uint32_t {
    TAXI_POSE_HEADING = 0,      // vehicle heading, angle << 12
    TAXI_POSE_ROLL = 1,         // body roll, angle << 12
    TAXI_POSE_CAMERA_PITCH = 2, // with 12 extra fraction bits
    TAXI_POSE_CAMERA_YAW = 3,   // with 12 extra fraction bits
    TAXI_POSE_CAMERA_ROLL = 4,  // the third camera angle, 12 extra fraction bits
};

struct taxi_presented_frame {
    uint8_t valid;               // this frame is drawn from the pose
    taxi_render_bracket bracket; // entries a (earlier) and b (later), the fraction between them
    taxi_render_pose pose;
    int32_t motion_heading;      // interpolated travel heading
    taxi_effect_request effect_requests[TAXI_PRESENTED_EFFECTS];
    int32_t effect_count;

    // Per history entry (slot = entry number & 15).
    taxi_passenger_scene passenger_history[TAXI_PRESENTATION_SLOTS];
    taxi_traffic_actor traffic_history[TAXI_PRESENTATION_SLOTS][50];
    taxi_traffic_presentation traffic_submissions[TAXI_PRESENTATION_SLOTS][50];
    uint32_t traffic_counts[TAXI_PRESENTATION_SLOTS];
    int32_t offset_history[TAXI_PRESENTATION_SLOTS][3]; // follow-camera side, height, distance offsets
    uint8_t panel_pixels[TAXI_PRESENTATION_SLOTS][4096];
    uint32_t panel_generations[TAXI_PRESENTATION_SLOTS];
    int32_t guidance_angles[TAXI_PRESENTATION_SLOTS];
    int32_t turn_guidance_frames[TAXI_PRESENTATION_SLOTS];
    taxi_cash_glyphs cash_history[TAXI_PRESENTATION_SLOTS];
    taxi_rank_hud_view rank_history[TAXI_PRESENTATION_SLOTS];
    uint16_t tip_frames[TAXI_PRESENTATION_SLOTS];
};

// The history slot of entry number `entry`.
inline uint32_t taxi_presentation_slot(uint64_t entry) { return static_cast<uint32_t>(entry & 15u); }

// The frame's presentation when one is valid, else null.
// The run's instance.
extern taxi_presented_frame presented_frame;

inline const taxi_presented_frame *taxi_presented_valid(const taxi_presented_frame *p)
{
    return p && p->valid == 1 ? p : nullptr;
}
