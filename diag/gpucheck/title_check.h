#pragma once

#include <cstdint>
#include <vector>

#include "diag/gpucheck/check_files.h"
#include "frontend/screens/title.h"

// The title entry check: the title runtime stepped without the front end
// through its entry gates (the scroll stopped at full width after 34
// updates, the fade-in over, four prompts shown), the title frame composed
// from the title's background and prompt pictures at the runtime's scroll
// and prompt places, A's confirm and the fade-out to the main menu's
// request; then the frame uploaded to a GL texture byte for byte and every
// brightness decrease level's GPU transfer checked against integer colour
// arithmetic.

enum : uint32_t {
    TAXI_TITLE_CHECK_BACKGROUND_BYTES = 524288, // 512x256 RGBA
    TAXI_TITLE_CHECK_STRIP_BYTES = 8192,        // 128x16 RGBA
    TAXI_TITLE_CHECK_LEVELS = 17,
};

// The composed frame and its texture, kept for the rest of the run.
struct taxi_title_check_frame {
    std::vector<uint8_t> pixels; // 240x160 RGBA
    uint32_t texture;
};

// The title frame: rows 0..159 of the background's columns from `scroll`
// (pixels), then each prompt piece k (the strip's 32x16 block at x = 32k)
// at prompt object k's place, only its texels of alpha other than 0.
void taxi_title_check_compose(const uint8_t *background, const uint8_t *strip, int32_t scroll,
                              const taxi_title_output *prompts, uint8_t *out);

// The channel value v at brightness decrease level n (0..16) as the GPU
// must give it back: c = floor((v x 31 + 127) / 255), d = floor(((16 - n)
// c + 15) / 16); v itself when d = c, else floor(d x 255 / 31).
uint8_t taxi_title_check_darkened(uint8_t v, uint32_t n);

// Null, or the sentence that ends the run. `scenery` is the filter setting
// the texture is bound with.
const char *check_title_entry(const taxi_check_files *files, uint8_t scenery, taxi_title_check_frame *frame);
