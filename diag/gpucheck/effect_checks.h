#pragma once

#include <cstdint>

#include "gpu/world_compose.h"

// The effect sprites' OBJ checks after the taxi's: every frame of the
// effect sheet through the OBJ program, the program's forced semi-
// transparent blend against the handheld's RGB555 arithmetic, and a real
// smoke draw over a drawn taxi and an uploaded background. Each prints its
// PASS line; null, or the sentence that ends the run.

enum : uint32_t {
    TAXI_EFFECT_CHECK_FRAMES = 38,      // 2 variants x (4 smoke, 6 surface, 9 impact)
    TAXI_BLEND_CHECK_PIXELS = 4096,     // 16 coefficient pairs x 4 target sets x 64
    TAXI_SMOKE_CHECK_PIXELS = 196608,   // 3 caps x 2 layers x 4 frames x 2 fields x 4,096
};

// The frames of the sheet, in the order they are checked: {variant, kind,
// index, sub-index} for entry i < TAXI_EFFECT_CHECK_FRAMES.
void taxi_effect_check_key(uint32_t i, int out[4]);

const char *check_effect_sprites(const taxi_effect_asset *asset, uint8_t scenery);

// The 8x8 blending images (pixel i = row x 8 + column, rows from the top):
// the OBJ colour (transparent where i is a multiple of 7) and the
// background colour (transparent for even i), each as RGB555 and as the
// replicated RGBA texel.
uint16_t taxi_blend_check_obj(uint32_t i);
uint16_t taxi_blend_check_background(uint32_t i);

// The pixel the forced blend must give at OBJ texel `obj` (RGBA) over the
// background texel `bg` (RGBA): the backdrop colour with alpha 0 where the
// OBJ is transparent; else the blend of the two RGB555 colours with the
// background's layer (the backdrop where its alpha is 0, BG2 where 255) when
// the control word lets that layer be the second target, the OBJ's own
// colour otherwise, alpha 255.
void taxi_blend_check_expected(const uint8_t obj[4], const uint8_t bg[4], uint16_t control, uint16_t blend,
                               uint8_t out[4]);

const char *check_native_obj_blending(uint8_t scenery);

// The smoke composition over a copy of the drive (its effect requests, fade
// cap and attract switch replaced); the OBJ path's background and blend
// counter are put back after. *witnesses (may be null) gets the smoke
// pixels that differ from the taxi beneath them.
const char *check_live_smoke_composition(const taxi_compose_drive *drive, uint32_t *witnesses);
