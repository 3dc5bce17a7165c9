#pragma once

#include <cstddef>
#include <cstdint>

// The shadow art ("QVX1", exactly 131,596 bytes): "QVX1", u16 image width
// 64, u16 image height 32, u32 image count 64, 256 RGB555 colours, then 64
// images of 64x32 palette indices.

enum {
    TAXI_SPRITE_BANK_IMAGES = 64,
    TAXI_SPRITE_BANK_WIDTH = 64,
    TAXI_SPRITE_BANK_HEIGHT = 32,
    TAXI_SPRITE_BANK_IMAGE_SIZE = TAXI_SPRITE_BANK_WIDTH * TAXI_SPRITE_BANK_HEIGHT,
    TAXI_SPRITE_BANK_FILE_SIZE = 12 + 512 + TAXI_SPRITE_BANK_IMAGES * TAXI_SPRITE_BANK_IMAGE_SIZE,
};

struct taxi_sprite_bank {
    uint16_t palette[256];
    uint8_t images[TAXI_SPRITE_BANK_IMAGES][TAXI_SPRITE_BANK_IMAGE_SIZE];
};
static_assert(sizeof(taxi_sprite_bank) == 0x20200);

// 0, or -1 with the bank unchanged.
int taxi_shadow_load_bytes(taxi_sprite_bank *bank, const uint8_t *bytes, size_t size);
int taxi_shadow_load(taxi_sprite_bank *bank, const char *path);
// One image in RGBA (index 0 transparent): 0 or -1.
int taxi_shadow_rgba(const taxi_sprite_bank *bank, uint32_t image, const uint16_t *palette, uint8_t *out);
