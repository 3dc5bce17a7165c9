#pragma once

#include <cstdint>

#include "display/graphics/graphics_package.h"
#include "frontend/screens/title.h"

// The live title: its graphics package (loaded once), the loaded screen, the
// runtime, the composed frame and the 240x160 texture it is uploaded to
// (registered as a text texture, so it stays nearest-filtered), and the draw
// of that texture into the current framebuffer (GL context current).
struct taxi_title_live {
    taxi_graphics_package package;
    taxi_title_screen *screen; // owned
    taxi_title_runtime runtime;
    uint16_t frame[TAXI_TITLE_PIXELS];
    uint8_t pixels[TAXI_TITLE_PIXELS * 4]; // the frame as uploaded, RGBA
    uint32_t texture;
    uint8_t readback_check; // compare every upload with the texture read back
    uint32_t uploads;
};

// Loads "<assets>title/native-startup-title.qvg" once (assets: the asset
// folder with its trailing separator), resets the title's palette
// registrations, loads and enters the title, creates the texture once and
// uploads the first frame. Null or the sentence that ends the run.
const char *title_live_begin(taxi_title_live *live, const char *assets);
// One title tick with the game's random state, the keys and the voice gate:
// the runtime frame, its prompt queued and published, the frame composed
// and uploaded. Null or the sentence.
const char *title_live_frame(taxi_title_live *live, uint32_t *random_state, uint32_t keys, uint32_t voice,
                             taxi_title_output *out);
// Composes the loaded screen at the runtime's scroll and brightness with the
// objects published last and uploads it. Null or the sentence.
const char *title_live_upload(taxi_title_live *live);
void taxi_title_live_release(taxi_title_live *live);

// The title in a width x height framebuffer: cleared with the title
// picture's first pixel, the texture as one quad 240 s wide and of the full
// height at x0 (s = height / 160, x0 = (width - 240 s) / 2).
void draw_native_title_check(const taxi_title_live *live, int32_t width, int32_t height);
