#pragma once

#include <cstdint>
#include <vector>

#include "frontend/screens/name_entry_screen.h"
#include "frontend/screens/retained_gl.h"

// The name entry's textures and draw. Every texture keeps its source
// pixels (1,455: the 96 ring glyphs, the 2 x 672 label glyphs, the 14
// panel sprites, the background) and is re-uploaded at a fade cap only when
// the cap changed. The GL context must be current.

enum : uint32_t { TAXI_NAME_RETAINED = 96 + 2 * 672 + 14 + 1 };
static_assert(TAXI_NAME_RETAINED == 1455);

struct taxi_name_screen {
    const char *executable_path;
    const taxi_drive_art_files *files;
    uint8_t loaded;
    taxi_name_sources sources;
    uint32_t ring_ids[TAXI_NAME_RING_GLYPHS];
    uint32_t label_ids[2][3 * 224];
    uint32_t background;
    uint32_t panel_ids[TAXI_SCREEN_SPRITES];
    std::vector<taxi_retained_texture> retained;
    int16_t cap;          // the last cap asked for (31 at start)
    int16_t uploaded_cap; // 31 after loading
};

extern taxi_name_screen name_screen_live;

// Loads the sources and makes the textures, once. Null, or the sentence: a
// source's, "Name entry text filter registration failed.", "Name label
// filter registration failed.".
const char *load_name_ring_preview(taxi_name_screen *screen);

// Re-uploads at the cap (0..31) when it differs from the uploaded one.
void name_upload_cap(taxi_name_screen *screen, int16_t cap);

// The name entry as `flow` holds it, for the place `rank`, in a width x
// height target. Null, or "Name ring projection failed.", "Name ring glyph
// outside source art.", "Name flight glyph outside source art." or a
// text's sentence.
const char *draw_name_ring(const taxi_name_screen *screen, const taxi_name_flow *flow, uint32_t rank, int32_t width,
                           int32_t height);

void taxi_name_screen_release(taxi_name_screen *screen);
