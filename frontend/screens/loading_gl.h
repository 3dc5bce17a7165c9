#pragma once

#include <cstdint>

#include "frontend/screens/loading_screen.h"

// The loading screen's textures and its drawing into the current
// framebuffer (GL context current): 901 textures, 0 the 240x160 composed
// backdrop, 1..3 the three 32x32 sprites, 4 the current 64x32 animation
// frame, 5..900 the font cells (variant v, glyph g at 5 + 224 v + g). Every
// image is derived from the unfaded sources at the current cap.
enum : uint32_t {
    TAXI_LOADING_TEXTURES = 901,
    TAXI_LOADING_FONT_TEXTURE = 5,
};

struct taxi_loading_textures {
    uint32_t ids[TAXI_LOADING_TEXTURES];
    uint8_t scenery; // PC display Scenery: 0 "Original" keeps every texture nearest
};

// Binds the texture, sets its filters (nearest under "Original" or for a
// registered text texture, else linear) and clamped wrapping, and uploads
// the RGBA image (null: storage only).
void loading_upload(uint32_t texture, int32_t width, int32_t height, const uint8_t *rgba, uint8_t scenery);

// Creates the 901 textures, registers the font cells as text textures and
// uploads everything at the cap with the animation frame shown. Null, or
// "Loading text filter registration failed." (textures then released).
const char *taxi_loading_textures_create(taxi_loading_textures *textures, const taxi_loading_sources *sources,
                                         int16_t cap, uint32_t frame, uint8_t scenery);
// Recomposes the backdrop and uploads all 901 textures at the cap.
void loading_cap_upload(const taxi_loading_textures *textures, const taxi_loading_sources *sources, int16_t cap,
                        uint32_t frame);
void taxi_loading_textures_release(taxi_loading_textures *textures);

// The RGBA image of texture k (0..900) at the cap, as uploaded: what the
// read-back check compares with. `out` holds 240x160x4 bytes.
void taxi_loading_texture_pixels(const taxi_loading_sources *sources, uint32_t k, int16_t cap, uint32_t frame,
                                 uint8_t *out, int32_t *width, int32_t *height);

// The loading cache check: uploads at caps 0, 15, 31 and 31 again, reading
// every texture back after each and comparing it with its source at that
// cap, then uploads at the requested cap again. Null with *pass set to
// "PASS loading cache: all901 GPU textures match immutable source
// at0/15/31/repeated31, requested cap restored.", or "Loading texture
// source/fade restoration failed.".
const char *taxi_loading_cache_check(const taxi_loading_textures *textures, const taxi_loading_sources *sources,
                                     int16_t cap, uint32_t frame, const char **pass);

// The loading screen in a width x height framebuffer: black, then at scale
// s = height / 160 from the left edge e = (width - 240 s) / 2 the backdrop
// (240 s x height), "Loading..." and "Please Wait" centred at x e + 120 s on
// the baselines 71 s and 81 s, the sprites at (e + 72 s, 120 s), (e + 104 s,
// 120 s) and (e + 136 s, 120 s), 32 s square, and the animation frame at
// (e + 87 s, 7 s), 64 s x 32 s; texels of alpha 0.5 or less are not drawn.
void draw_loading_preview(const taxi_loading_textures *textures, const taxi_loading_sources *sources, int32_t width,
                          int32_t height);
