#pragma once

#include "host/drive/challenge_pause.h"

// The front end's side of the Bound challenge's pause on the challenge
// branch: the live pause runtime and frame (`native_pause`,
// `native_pause_frame`, frontend/pause_menu.h) stepped from the driving key
// model, the music and effects gate that its opening and closing pause and
// resume, and the result phase's menu input `challenge_jump_end_input`.
//
// The program fills the branch with them:
//     branch.pause = taxi_bound_pause_hooks();

struct taxi_pause_frame;
struct taxi_menu_input;

// The result phase's menu input record; cleared by the hooks' `clear`.
extern taxi_menu_input challenge_jump_end_input;

// The pause frame's audio: on its opened event the music pauses and the
// effects gate is saved and closed; on its closed event the music resumes
// and the saved gate comes back. Nothing for a null frame.
void pause_consume_audio(const taxi_pause_frame *frame);

// The hooks over the live records (their user pointer is unused).
taxi_challenge_pause_hooks taxi_bound_pause_hooks();
