#pragma once

#include <cstdint>

#include "frontend/menus/control_menu.h"

// The Control screen's drawings of the pad: a base drawing and, for each
// control layout (0..2) and page (0..6), the drawing with the page's keys
// marked. Each is a 240x160 RGBA picture laid over the menu background
// ("control-menu/diagram-base.rgba" and "control-menu/diagram-L-P.rgba",
// each of exactly its size); texels of alpha 0 leave the background.

enum : uint32_t {
    TAXI_CONTROL_LAYOUT_COUNT = 3,
    TAXI_CONTROL_DIAGRAM_BYTES = 240 * 160 * 4,
    TAXI_CONTROL_DIAGRAMS = 1 + TAXI_CONTROL_LAYOUT_COUNT * TAXI_CONTROL_PAGES,
    TAXI_CONTROL_DIAGRAM_SHOWN = 0x20, // the presented-count bit that shows the page's drawing
};

// Picture 0 is the base drawing, 1 + 7 layout + page the page's.
struct taxi_control_diagrams {
    uint8_t pictures[TAXI_CONTROL_DIAGRAMS][TAXI_CONTROL_DIAGRAM_BYTES];
};

// Reads all 22 files. Null, or "Loading asset path failed." (a path that
// does not fit) / "Loading source asset invalid." (a file missing or not of
// its size), the record then untouched.
const char *taxi_control_diagrams_load(taxi_control_diagrams *diagrams, const char *root);

// The picture shown for a layout and page after `presented` frames of the
// page: the page's while bit 5 of the count is set, else the base. -1 for a
// layout above 2 or a page above 6.
int taxi_control_diagram_index(uint32_t layout, uint32_t page, int32_t presented);

// Lays a drawing over a 240x160 RGBA frame: each texel of non-zero alpha
// replaces the pixel with its colour in RGB555 (rounded) capped at the fade
// level 0..31, alpha 255. 0, or -1 (frame untouched) for a null pointer or
// a level outside 0..31.
int taxi_control_diagram_stamp(uint8_t *frame, const uint8_t *diagram, int16_t cap);
