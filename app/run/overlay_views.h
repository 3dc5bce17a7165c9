#pragma once

#include "gpu/challenge_layers.h"
#include "gpu/scene_mesh.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_session.h"

// The views of the frame's overlay layers from the live run, once per frame
// before the draw: the attract prompt (the attract drive, the presentation
// counter, the save block's ranking rows), the pause overlay (the pause
// runtime's requests and title set) and, in a challenge drive, the
// challenges' HUD and result layers (from `branch`, with the program's
// audio query and the front end's panel compositions). `drive` null: no
// drive, every layer off. The Text and Scenery settings and the fade cap
// come from `textures` and the PC display settings; with
// `flag_scene_render_check` the challenge HUD reads its uploads back once
// and prints its "PASS ..." line on standard output.
void app_overlay_views(const taxi_drive_session *drive, const taxi_challenge_branch *branch,
                       const taxi_scene_texture_state *textures, const char *executable_path,
                       int flag_scene_render_check);

// The front end's compositions of the challenge result panels over the
// result layer's font (the program's callbacks of the result layer).
taxi_challenge_result_compose app_challenge_result_compose();
