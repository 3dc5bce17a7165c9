#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/registered_fade.h"

// The palette routines of the handheld screens, served by site: load a
// palette (0x0800E154), start a fade (0x0800E5A8), the per-frame fade
// service (0x0800EE10) and the gameplay palette reload (0x08022508). The
// colours always come from the graphics image, so palette memory is derived
// from immutable sources.

enum : uint32_t {
    TAXI_SITE_PALETTE_LOAD = 0x0800E154,
    TAXI_SITE_PALETTE_FADE = 0x0800E5A8,
    TAXI_SITE_PALETTE_FRAME = 0x0800EE10,
    TAXI_SITE_GAMEPLAY_PALETTE = 0x08022508,
};

struct taxi_display_part {
    taxi_palette_registration *table;
    taxi_palette_ram *ram;
    taxi_registered_fade *fade;
    const uint8_t *image;
    uint64_t image_size;
    uint16_t motion_width;  // 240
    uint16_t motion_height; // 160
};

// 1 performed, 0 not this site, -1 failure. Arguments: the load takes
// {ROM source, speed, half}, the fade {direction, speed, BG word, OBJ word}.
int taxi_city_palette_call(taxi_display_part *part, uint32_t site, const uint32_t *args);
int taxi_city_palette_frame(taxi_display_part *part, uint32_t ticks, uint16_t *mosaic);
int taxi_city_palette_frame_retained(taxi_display_part *part, uint32_t ticks, uint16_t *mosaic,
                                     taxi_fade_retained *retained);
int taxi_city_palette_apply(taxi_display_part *part);
int taxi_city_palette_gameplay_transfer(taxi_display_part *part, uint32_t alternate);
