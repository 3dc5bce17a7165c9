#pragma once

#include <cstddef>
#include <cstdint>

#include "common/wrap.h"

// Traffic sprite sheets ("QVB1"): one per car variant, 16 frames of 128 x 64
// palette indices, frame f showing the car turned by f sixteenths of a turn.

enum {
    TAXI_TRAFFIC_SPRITE_WIDTH = 128,
    TAXI_TRAFFIC_SPRITE_HEIGHT = 64,
    TAXI_TRAFFIC_SPRITE_FRAMES = 16,
    TAXI_TRAFFIC_SPRITE_PIXELS = TAXI_TRAFFIC_SPRITE_WIDTH * TAXI_TRAFFIC_SPRITE_HEIGHT,  // 8,192 a frame
    TAXI_TRAFFIC_SPRITE_INDICES = TAXI_TRAFFIC_SPRITE_FRAMES * TAXI_TRAFFIC_SPRITE_PIXELS, // 131,072
    TAXI_TRAFFIC_SPRITE_HEADER_SIZE = 12,
    TAXI_TRAFFIC_SPRITE_FILE_SIZE = TAXI_TRAFFIC_SPRITE_HEADER_SIZE + 512 + TAXI_TRAFFIC_SPRITE_INDICES,
    TAXI_TRAFFIC_SPRITE_RGBA_SIZE = 4 * TAXI_TRAFFIC_SPRITE_PIXELS, // 32,768
};

// A sheet in memory: the file after its 12-byte header.
struct taxi_traffic_sprites {
    uint16_t colours[256];                          // RGB555
    uint8_t indices[TAXI_TRAFFIC_SPRITE_INDICES];   // frames one after the other, rows top first
};
static_assert(sizeof(taxi_traffic_sprites) == 512 + TAXI_TRAFFIC_SPRITE_INDICES);

// Loads a sheet: exactly 131,596 bytes, tag "QVB1", frames 128 x 64, 16 of
// them. 0, or -1 with the record untouched.
int taxi_traffic_sprites_load(taxi_traffic_sprites *sprites, const char *path);

// The same from a file image of `size` bytes in memory.
int taxi_traffic_sprites_decode(taxi_traffic_sprites *sprites, const uint8_t *data, size_t size);

// Expands frame 0..15 to 8,192 RGBA pixels (32,768 bytes) through the
// caller's 256 RGB555 colours: each 5-bit channel c becomes (c << 3) | (c >> 2),
// alpha 255, or 0 for index 0. 0, or -1 (nothing written) for a null argument
// or a frame outside 0..15.
int taxi_traffic_sprite_rgba(const taxi_traffic_sprites *sprites, int32_t frame, const uint16_t *colours,
                             uint8_t *rgba);

// The sheet frame of a car: ((yaw + heading + angle + 128) >> 8) AND 15,
// the sum wrapping at 32 bits.
inline int32_t taxi_traffic_sprite_frame(int32_t yaw, int32_t heading, int32_t angle)
{
    return taxi_asr(taxi_wrap_add(taxi_wrap_add(taxi_wrap_add(yaw, heading), angle), 128), 8) & 15;
}
