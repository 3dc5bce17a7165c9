#pragma once

#include <cstddef>
#include <cstdint>

// The render state check: drawing never changes the game. The records the
// game's ticks own are copied, the frame is drawn at the interpolation
// fractions 0, one half and 1, and each record must be byte for byte what it
// was after every draw.

struct taxi_state_region {
    const void *data;
    size_t size;
};

// One frame at interpolation `alpha` into the bound framebuffer, finished:
// null, or the sentence of the draw's own failure.
typedef const char *(*taxi_render_state_draw)(void *user, double alpha);

// Prints the axis line after the first draw (its production axis draws)
// and the closing line; the last draw at `restored` (the run's own
// fraction). Null, or the sentence that ends the run.
const char *check_render_state(const taxi_state_region *regions, size_t count, taxi_render_state_draw draw,
                               void *user, double restored);
