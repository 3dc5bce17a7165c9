#pragma once

#include <cstdint>

#include "gpu/challenge_layers.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_session.h"

// What the challenges' HUD layer reads of a challenge drive: the active
// challenge (none outside a challenge drive or for the Jump), its clock, the
// Ball's popped count or the Drift's combo count, the vehicle's flag byte
// (its reverse bit picks the indicator's frame), the Flag's warning colours,
// the frame's fade cap and Scenery, the scene palette of the indicator and
// where the layer's files are read; the view's Text setting and expansion
// stay as the front end set them, its read-back check and output as the
// program set them. 0, or -1 for a null argument.
int taxi_drive_present_challenge_hud(taxi_challenge_hud_view *out, const taxi_drive_session *session,
                                     const taxi_challenge_branch *branch, const taxi_scene_texture_state *textures,
                                     const char *executable_path, const taxi_drive_art_files *files);

// What the challenges' result layer reads of a challenge drive: whether a
// run has ended (and with success), the failure sequence (started, its
// delay, the answer) and the failed voice's channel, the save block's
// records of the profile slot, the run's value (the Bound's, Turn's, Ball's
// and Flag's clocks, the Drift's combo count, the Jump's distance) and the
// frame's fade cap and Scenery. The audio query, the compositions and where
// the font is read stay as the program set them. 0, or -1 for a null
// argument.
int taxi_drive_present_challenge_result(taxi_challenge_result_view *out, const taxi_drive_session *session,
                                        const taxi_challenge_branch *branch, const taxi_scene_texture_state *textures);
