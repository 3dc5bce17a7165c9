#pragma once

#include <cstddef>
#include <cstdint>

#include "diag/gpucheck/render_state.h"
#include "gpu/world_compose.h"

// The live effect pixel check: the frame drawn with its effect sprites, then
// with the effect pixels hidden (the OBJ sorting kept), then again with
// them; the two full frames must be equal, the game records unchanged, and
// every pixel the effects change must lie within the union of the effect
// requests' fields projected onto the frame (widened by a pixel).

// The field of an effect request in frame pixels for a width x height
// frame (the handheld screen scaled to the height and centred):
// x0, y0, x1, y1. 0, or -1 when the field cannot be made.
int taxi_effect_frame_bounds(const taxi_effect_request *request, uint32_t frame_width, uint32_t frame_height,
                             int32_t width, int32_t height, double out[4]);

struct taxi_effect_contribution {
    uint32_t changed;
    int32_t x0, y0, x1, y1; // bounding box of the changed pixels (frame pixels, y from the top)
};
// Two bottom-up RGBA frames with and without the effects against the
// fields (x0, y0, x1, y1 each): 0 with the contribution, or -1 at a changed pixel outside every
// field (or any changed pixel with no field).
int taxi_effect_contribution_of(const uint8_t *with, const uint8_t *without, int32_t width, int32_t height,
                                const double *fields, size_t count, taxi_effect_contribution *out);

// Over the drive's requests as its last frame drew them; `draw` draws one
// frame at the run's fraction. Null, or the sentence.
const char *check_live_effect_pixels(const taxi_compose_drive *drive, const taxi_state_region *regions, size_t count,
                                     taxi_render_state_draw draw, void *user, int32_t width, int32_t height);
