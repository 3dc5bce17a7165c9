/*
 * Advances a screen's fade by one of three routes and reports the cap to draw with. A source frame
 * that claims ownership comes first and leaves the cap alone, then a bound display part, whose
 * registered fade is the master copied back to the caller, and last the caller's own fade.
 */
#include "frontend/screens/city_fade.h"

#include <cstring>

namespace {

const char *bound_tick(taxi_palette_fade *fade, int32_t *cap, taxi_city_fade_bound *b, int begin, uint32_t ticks)
{
    taxi_display_part *part = b->part;
    if (!part || !part->fade || !part->ram)
        return "Bound fade request invalid.";
    taxi_registered_fade *registered = part->fade;
    // A direction that differs from the registered fade also restarts it, not only a begin.
    if ((begin || fade->direction != registered->fade.direction) &&
        taxi_palette_fade_start_normal(registered, 0, 32, 1, 1, 240, 160) != 0)
        return "Bound fade request invalid.";
    // Taken after any start and before the frame, so that only a palette change made by the frame
    // triggers the invalidation and the new revision.
    taxi_palette_ram before = *part->ram;
    *cap = registered->fade.level;
    part->motion_width = 240;
    part->motion_height = 160;
    if (taxi_city_palette_frame(part, ticks, b->mosaic) != 0)
        return "Bound registered palette frame failed.";
    *fade = registered->fade;
    if (std::memcmp(&before, part->ram, sizeof before) != 0) {
        if (b->invalidate)
            b->invalidate(b->user);
        if (b->revision)
            ++*b->revision;
    }
    return nullptr;
}

} // namespace

const char *city_fade_tick(taxi_palette_fade *fade, int32_t *cap, taxi_city_fade_links *links, int begin,
                           uint32_t ticks)
{
    if (!fade || !cap)
        return nullptr;
    if (links && links->source_frame_owns && links->source_frame_fade_tick && links->source_frame_owns(links->user)) {
        links->source_frame_fade_tick(links->user, begin, fade);
        return nullptr;
    }
    if (links && links->bound)
        return bound_tick(fade, cap, links->bound, begin, ticks);
    if (begin)
        taxi_palette_fade_begin(fade, 0);
    // The cap is read before the step, so it gives the level before this call's ticks.
    if (fade->active) {
        *cap = fade->level;
        taxi_palette_fade_step(fade, ticks);
    }
    return nullptr;
}

void city_fade_reset(taxi_palette_fade *fade, int32_t *cap, const taxi_registered_fade *bound, int fade_in)
{
    if (!fade || !cap)
        return;
    if (bound) {
        *fade = bound->fade;
        *cap = bound->fade.level;
        return;
    }
    *fade = taxi_palette_fade{};
    *cap = 31;
    if (fade_in) {
        taxi_palette_fade_begin(fade, 1);
        *cap = 0;
    }
}

uint8_t taxi_city_fade_level(const taxi_palette_fade *fade)
{
    if (!fade || !fade->active)
        return 0;
    // An active fade at level 0 answers 1, keeping 0 for a null or idle fade.
    return static_cast<uint8_t>(fade->level ? fade->level : 1);
}
