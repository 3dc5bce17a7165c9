#pragma once

#include <cstdint>

#include "frontend/screens/game_over_screen.h"

// The game-over screen on the GPU (GL context current) and its draw into
// the current framebuffer: 96 glyph textures of 32x32 (not text textures:
// the filter rule treats them as pictures) and the 256x256 background, each
// uploaded from its source with every channel capped at the level.
struct taxi_game_over_textures {
    uint32_t glyphs[TAXI_GAME_OVER_GLYPHS];
    uint32_t background;
    int32_t uploaded; // the level last uploaded, 31 at start
    uint8_t created;
};

// Creates the textures (uploaded at the level). Null, or "Game Over fade
// allocation failed.".
const char *taxi_game_over_textures_create(taxi_game_over_textures *textures, const taxi_game_over_sources *sources,
                                           int32_t cap);
// Re-uploads every texture when the level differs from the last upload.
const char *game_over_upload_cap(taxi_game_over_textures *textures, const taxi_game_over_sources *sources,
                                 int32_t cap);
void taxi_game_over_textures_release(taxi_game_over_textures *textures);

// The screen in a width x height target: cleared with the background's
// first pixel at the screen's cap, the background's top-left 240x160 across
// the picture, the settled letters at their places on y 64 and the dropping
// letter grown about its centre on y 80.
void draw_game_over(const taxi_game_over_screen *screen, const taxi_game_over_textures *textures, int32_t width,
                    int32_t height);
