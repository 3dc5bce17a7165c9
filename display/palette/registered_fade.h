#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "display/palette/palette_registration.h"

// The registered fade: one fade of every registered palette, recomputed
// from the palettes' ROM sources once per presented frame. Fade-control
// words: 1 caps each channel at the level, 0x201 scales by level/31 and
// greys, 0x2001 fades through the brightness coefficient (BLDY) and leaves
// the palette alone; any bit of 0x3000 keeps the palette colours.

enum : uint16_t {
    TAXI_FADE_WORD_CAP = 0x0001,
    TAXI_FADE_WORD_GREY = 0x0201,
    TAXI_FADE_WORD_BRIGHTNESS = 0x2001,
};

// 56 bytes, copied whole by its users.
struct taxi_registered_fade {
    uint16_t bg_word;
    uint16_t obj_word;
    uint8_t direction; // 0 out, 1 in
    uint8_t speed;     // 0..32
    uint8_t reserved0;
    uint8_t bg_channels[3];
    uint8_t obj_channels[3];
    uint8_t reserved1;
    taxi_palette_fade fade; // its level is the current fade level
    uint8_t reserved2[3];
    taxi_palette_motion motion;
    // Two equal words (0x0100 each once a fade-in starts), the blend control
    // and the brightness coefficient of brightness fades.
    uint16_t display[4];
};
static_assert(sizeof(taxi_registered_fade) == 56);
static_assert(offsetof(taxi_registered_fade, fade) == 14);
static_assert(offsetof(taxi_registered_fade, motion) == 24);
static_assert(offsetof(taxi_registered_fade, display) == 48);

// One source of colours for the recompute: registrations take their colours
// from the element whose ROM address equals their source.
struct taxi_palette_source {
    uint32_t address;
    uint32_t zero;
    const uint16_t *colours;
    uint64_t count;
};
static_assert(sizeof(taxi_palette_source) == 24);

// Values the handheld fade routine leaves behind.
#pragma pack(push, 1)
struct taxi_fade_retained {
    uint32_t count;
    uint32_t end_address;
    uint8_t flags;
    uint16_t carried16;
    uint8_t carried8;
};
#pragma pack(pop)
static_assert(sizeof(taxi_fade_retained) == 12);

int taxi_palette_fade_setup(taxi_registered_fade *fade, uint8_t direction, uint32_t speed, uint16_t bg_word,
                            uint16_t obj_word);
int taxi_palette_fade_start_normal(taxi_registered_fade *fade, uint8_t direction, uint32_t speed, uint16_t bg_word,
                                   uint16_t obj_word, uint16_t motion_width, uint16_t motion_height);
int taxi_palette_fade_registered_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                        const taxi_registered_fade *fade, const taxi_palette_source *sources,
                                        size_t source_count);
int taxi_palette_fade_registered_frame_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                              const taxi_registered_fade *fade,
                                              const taxi_palette_source *sources, size_t source_count);
int taxi_palette_fade_service_normal_retained(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                              taxi_registered_fade *fade, const taxi_palette_source *sources,
                                              size_t source_count, uint32_t ticks, uint16_t motion_width,
                                              uint16_t motion_height, uint16_t *mosaic,
                                              taxi_fade_retained *retained);
int taxi_palette_fade_service_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                     taxi_registered_fade *fade, const taxi_palette_source *sources,
                                     size_t source_count, uint32_t ticks, uint16_t motion_width,
                                     uint16_t motion_height, uint16_t *mosaic);
