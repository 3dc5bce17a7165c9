#pragma once

#include <cstdint>

#include "display/palette/city_palette.h"
#include "display/palette/palette.h"

// The gameplay fade: `city_fade` runs from the start of a drive to the end
// of the run, and the level it publishes (`city_fade_cap`, 0..31) is what
// every drawn gameplay screen is capped at.

// The Bound challenge while it drives its own graphics: its registered
// fade runs over the live palette registration and palette memory of the
// owned graphics package (the display part, 240x160), and a change of
// palette memory invalidates the live taxi texture cache and counts a
// revision of the owned start art (whose decoded copy is then stale).
struct taxi_city_fade_bound {
    taxi_display_part *part;
    uint16_t *mosaic;
    void (*invalidate)(void *user); // the live taxi texture cache
    void *user;
    uint32_t *revision; // the start-art revision; may be null
};

// What else the fade step reaches.
struct taxi_city_fade_links {
    // The handheld-structured frame's own fade step, called with the flag
    // instead of the steps here while `source_frame_owns` says that frame
    // owns the run; it leaves its fade in `fade`. Both null until that
    // frame loop exists.
    int (*source_frame_owns)(void *user);
    void (*source_frame_fade_tick)(void *user, int flag, taxi_palette_fade *fade);
    void *user;
    // Non-null while the Bound challenge drives its own graphics.
    taxi_city_fade_bound *bound;
};

// One tick of `fade` (the front end's city fade) publishing into `cap`:
// with `begin` a fade-out starts; while the fade runs its level is
// published before the fade steps by the ticks, so a fade-out begun now
// publishes 31 on this call. `links` may be null. Null, or "Bound fade
// request invalid." / "Bound registered palette frame failed.".
const char *city_fade_tick(taxi_palette_fade *fade, int32_t *cap, taxi_city_fade_links *links, int begin,
                           uint32_t ticks);

// The gameplay fade as a drive's reset leaves it: with `bound` (the Bound
// driving its own graphics) a copy of that registered fade's own fade, its
// level published; otherwise cleared with cap 31, and with `fade_in` a
// fade-in begun from level 0 with cap 0.
void city_fade_reset(taxi_palette_fade *fade, int32_t *cap, const taxi_registered_fade *bound, int fade_in);

// What the sound loops read: 0 while no fade runs, else the level, at least 1.
uint8_t taxi_city_fade_level(const taxi_palette_fade *fade);
