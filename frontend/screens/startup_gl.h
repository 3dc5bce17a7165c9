#pragma once

#include <cstdint>

// The start-up screens and intro in the window: their composed 240x160
// RGB555 frame uploaded into one texture and drawn as the handheld picture
// between black bars (GL context current).

struct taxi_startup_texture {
    uint32_t id;
    uint8_t rgba[240 * 160 * 4];
};

// Converts the frame (each 5-bit channel c to floor(c x 255 / 31), alpha
// 255) and uploads it, creating the texture on first use.
void taxi_startup_texture_upload(taxi_startup_texture *texture, const uint16_t *frame);
void taxi_startup_texture_release(taxi_startup_texture *texture);

// Black, then the picture over the target's height, centred.
void draw_startup_sequence(const taxi_startup_texture *texture, int32_t width, int32_t height);
