#pragma once

#include <cstdint>
#include <vector>

#include "frontend/flows/results_flow.h"
#include "frontend/screens/results_screen.h"
#include "frontend/screens/retained_gl.h"
#include "gpu/results_text.h"

// The results screen's textures and draw. Every texture keeps its source
// pixels (1,529: the 3 x 224 glyphs of fonts 0 and 1, 170 of font 2, the
// 14 sprites, the background) and is re-uploaded at a fade cap only when
// the cap changed. The GL context must be current.

enum : uint32_t { TAXI_RESULTS_RETAINED = 3 * 224 * 2 + 170 + 14 + 1 };
static_assert(TAXI_RESULTS_RETAINED == 1529);

struct taxi_results_screen {
    const char *executable_path;
    const taxi_drive_art_files *files;
    uint8_t loaded;
    taxi_results_sources sources;
    // The fonts, their plain and distance-field glyphs, and the cap the
    // glyphs are derived at (the last cap asked for).
    taxi_results_text text;
    uint32_t background;
    uint32_t sprite_ids[TAXI_SCREEN_SPRITES];
    std::vector<taxi_retained_texture> retained;
    int16_t uploaded_cap; // 31 after loading
};

extern taxi_results_screen results_screen_live;

// Loads the sources and makes the textures, once (later calls do nothing).
// Null, or the sentence: a source's, "Results font filter registration
// failed.".
const char *load_results_preview(taxi_results_screen *screen);

// Re-uploads at the cap (0..31) when it differs from the uploaded one; with
// the Text setting on, the distance-field glyphs made so far too. Null or
// the sentence of a glyph.
const char *result_snapshot_cap(taxi_results_screen *screen, int16_t cap);

// What the screen shows: the results as counted, the customers the run
// carried, its licence class and the driver.
struct taxi_results_view {
    const taxi_results_state *state;
    uint32_t customers;
    uint32_t licence_class; // 0..8
    uint32_t driver;        // 0..3
};

// The results in a width x height target. Null, or a text's sentence.
const char *draw_results_preview(taxi_results_screen *screen, const taxi_results_view *view, int32_t width,
                                 int32_t height);

void taxi_results_screen_release(taxi_results_screen *screen);
