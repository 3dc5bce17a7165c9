#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The Control screen's drawings under "control-menu/", 240x160 RGBA each,
// transparent around the drawing: a handheld seen from the front (shoulder
// keys L and R on top, the cross pad left of the screen, A and B right of
// it, Select and Start below it, each key labelled), whose dark screen holds
// the menu's labels. "diagram-base.rgba" is the plain drawing;
// "diagram-L-P.rgba" (layout 0..2, page 0..6) marks in yellow the keys that
// do the page's action in that layout: steer left and right on the cross
// pad; accelerate, brake, drive and reverse gear on A and B or on the
// shoulders (either shoulder changes gear in layout 0); Select toggles the
// distance.

// The plain drawing (layout or page above their range) or a page's.
std::vector<uint8_t> control_gen_diagram(uint32_t layout, uint32_t page);

// Step: writes the 22 files.
int control_gen_write(assetgen_output *out);
