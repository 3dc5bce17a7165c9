#pragma once

#include "gpu/drive_art.h"
#include "gpu/frame_compose.h"
#include "gpu/hud_draw.h"
#include "gpu/world_compose.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_session.h"

// What the GPU composers read of a live drive session: its world and
// tables, both ticks of the taxi, the camera, the customers, the traffic and
// the effect sprites, the challenge branch's balloons and flag (when a
// challenge drive runs), with the frame's interpolation fraction `alpha`
// (1 in native elapsed time, else the fraction of the handheld frame
// elapsed), the scene mesh and the art set. The records stay the session's.

struct taxi_drive_present_parts {
    const taxi_challenge_branch *branch;  // null outside a challenge drive
    const uint8_t *flag_indices;          // the Flag course's bitmap, or null
    int32_t effect_count;                 // effect sprite requests of the last tick
    const taxi_scene_mesh *mesh;
    taxi_scene_texture_state textures;
    taxi_compose_art art;
    // The handheld-structured frame host's published frame (null while it has
    // published none), drawn while that host owns the run.
    const taxi_published_objects *source_published;
    // The timestamped presentation of the frame (null when off).
    const taxi_presented_frame *presented;
    // The greyed scene palette that the frame composer rebuilds while the
    // pause greys the scene (frame_compose.pause_scene_palette); the world
    // and the HUD draw through it then. Null: none, the scene palette.
    const uint16_t *pause_scene_palette;
    // The frame's viewer camera; null: the handheld camera at its own
    // distance.
    const taxi_frame_camera *camera;
    // The prototype camera framing of the run: on, the camera stands its
    // pull-back units (0..4,096) further back.
    uint8_t prototype_framing;
    int32_t pullback_units;
};

// 0, or -1 for a null argument.
int taxi_drive_present(taxi_compose_drive *out, const taxi_drive_session *session, double alpha,
                       const taxi_drive_present_parts *parts);

// What the gameplay HUD layers read of the same drive: its fare state, the
// destination panel, the guidance arrow, the cash wheels and tips, the trip
// timer and the frame's fade and pause state (`textures`). The timer stands
// by the presented pose when one is valid, by the handheld camera's two
// poses around the last tick while that camera is on with both orbit angles
// 0 at exactly its own distance, else by the taxi in GL units through the
// frame's matrices. 0, or -1 for a null argument.
int taxi_drive_present_hud(taxi_hud_draw_state *out, const taxi_drive_session *session, double alpha,
                           const taxi_drive_present_parts *parts, const char *executable_path);

// What the game-start layer reads of the same drive: the start sequence's
// state (the zoom is its growth), the frame's fade and Scenery, and the
// Bound challenge's owned start art while it is in use. 0, or -1 for a null
// argument.
int taxi_drive_present_game_start(taxi_game_start_view *out, const taxi_drive_session *session,
                                  const taxi_drive_present_parts *parts);
