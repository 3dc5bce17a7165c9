#pragma once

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
};

// 0, or -1 for a null argument.
int taxi_drive_present(taxi_compose_drive *out, const taxi_drive_session *session, double alpha,
                       const taxi_drive_present_parts *parts);
