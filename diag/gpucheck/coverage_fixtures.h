#pragma once

#include <cstdint>

// Six synthetic fixtures of the snapshot's axis chain, each a few pixels
// that pin one rule of the GPU renderer: how a keyed and a black texel write
// background coverage in the unshaded axis mode; how the production flat
// dispatch writes colour and coverage alpha; how the material program's
// coverage mode marks index 0 and refuses bad calls; how the continuous
// (unsnapped) axis mode interpolates texture coordinates and span ends; and
// how the special (odd column) lookup combines texels. Each prints its PASS
// line; null, or the sentence that ends the run. W x H is the surface.

const char *check_unshaded_coverage();
// Uses the GPU renderer's state: its scene palette entries 0 and 1 and the
// fade cap are replaced for the fixture and put back.
const char *check_flat_coverage();
const char *check_material_coverage();
const char *check_continuous_adaptation(int32_t width, int32_t height);
const char *check_continuous_coverage(int32_t width, int32_t height);
const char *check_special_lookup(int32_t width, int32_t height);

// 1 when pixel (x, y from the top) of the continuous coverage block is
// written in the rows pass (columns 0) or the columns pass (1), 0 when it
// is not, -1 when its centre lies exactly on an interpolated span end (not
// compared: the GPU's interpolation decides such a tie either way).
int taxi_continuous_covered(int columns, uint32_t x, uint32_t y);
// The index the special lookup shows at pixel x of row 0 or 1; -1 where the
// key leaves the background.
int32_t taxi_special_lookup_index(uint32_t row, uint32_t x);
