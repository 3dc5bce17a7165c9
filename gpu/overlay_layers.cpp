#include "gpu/overlay_layers.h"

#include "gpu/attract_prompt.h"
#include "gpu/challenge_layers.h"
#include "gpu/pause_overlay.h"

namespace {

const char *attract(void *, int32_t w, int32_t h) { return draw_attract_prompt(w, h); }
const char *challenge_result(void *, int32_t w, int32_t h) { return draw_challenge_jump_failure(w, h); }
const char *challenge_hud(void *, int32_t w, int32_t h) { return draw_flag_clock(w, h); }
const char *pause(void *, int32_t w, int32_t h) { return draw_pause_overlay(w, h); }

} // namespace

void taxi_overlay_layers_install(taxi_frame_layers *layers)
{
    layers->draw[TAXI_LAYER_ATTRACT_PROMPT] = attract;
    layers->draw[TAXI_LAYER_CHALLENGE_JUMP_FAILURE] = challenge_result;
    layers->draw[TAXI_LAYER_FLAG_CLOCK] = challenge_hud;
    layers->draw[TAXI_LAYER_PAUSE_OVERLAY] = pause;
}
