#pragma once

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
};

// 0, or -1 for a null argument.
int taxi_drive_present(taxi_compose_drive *out, const taxi_drive_session *session, double alpha,
                       const taxi_drive_present_parts *parts);

// What the gameplay HUD layers read of the same drive: its fare state, the
// destination panel, the guidance arrow, the cash wheels and tips, the trip
// timer placed from the handheld camera's two poses around the last tick,
// and the frame's fade and pause state (`textures`). 0, or -1 for a null
// argument.
int taxi_drive_present_hud(taxi_hud_draw_state *out, const taxi_drive_session *session, double alpha,
                           const taxi_drive_present_parts *parts, const char *executable_path);
