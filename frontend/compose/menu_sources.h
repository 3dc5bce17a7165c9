#pragma once

#include <cstdint>

#include "frontend/compose/menu_strips.h"
#include "frontend/text/font_asset.h"

// The shared sources of the menu screens, read from an asset folder:
// "profile/background.indices" and "profile-layer1/background.indices"
// (the front and back layers), "normal-menu/background-palette.rgb555",
// "normal-menu/strip-palette.rgb555", "normal-menu/footer-icons.rgba",
// "normal-menu/strips.nms", "challenge-menu/grid-sprites.rgba" (each of
// exactly its size) and the fonts "normal-menu/font0" (title, 2 variants)
// and "normal-menu/font1" (body, 3 variants), 32-pixel cells with kerning.
// The strip set points into `strips_file`: the record is not to be copied.
struct taxi_menu_sources {
    uint8_t front[512 * 256];
    uint8_t back[512 * 256];
    uint16_t palette[256];
    uint16_t strip_palette[16];
    uint8_t icons[2048];
    uint8_t strips_file[1588];
    uint8_t grid_art[12288];
    taxi_menu_strip_set strips;
    taxi_font_asset fonts[2];
};

// Null on success; else the sentence of the first failure ("Loading source
// asset invalid.", "Normal menu strip header invalid.", "Normal menu strip
// metrics truncated.", "Normal menu strip pixels truncated.", "Normal menu
// strip trailing data.", "Normal menu font source invalid.") with the
// sources freed. The sources must be empty (zeroed) on entry.
const char *taxi_menu_sources_load(taxi_menu_sources *sources, const char *root);
void taxi_menu_sources_free(taxi_menu_sources *sources);

// The sentence of a strips-file refusal code, null for 0.
const char *taxi_menu_strips_sentence(int code);

// Reads root/relative of exactly `size` bytes; 0 or -1.
int taxi_menu_read_exact(const char *root, const char *relative, void *out, size_t size);
