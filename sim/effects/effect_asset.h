#pragma once

#include <cstddef>
#include <cstdint>

// The effect sprite sheet "../assets/effects/sprites.qve" ("QVE1"): frame
// records keyed by variant (0 ordinary play, 1 the attract demo), sheet kind
// (8 smoke, 9 surface, 10 impact and boost), index and sub-index, and the
// RGBA pixels of all frames.
//
//   0   "QVE1"
//   4   u32 frame count N, 1..256
//   8   u32 pixel byte count P
//   12  N frame records of 36 bytes
//   12 + 36 N  P bytes of pixels; the file ends there

enum {
    TAXI_EFFECT_ASSET_HEADER_SIZE = 12,
    TAXI_EFFECT_ASSET_FRAME_SIZE = 36,
    TAXI_EFFECT_ASSET_MAX_FRAMES = 256,
    TAXI_EFFECT_ASSET_MAX_FILE = 1048576,
    TAXI_EFFECT_ASSET_MAX_TILES = 8, // per side, 8 pixels each

    // Frame record fields.
    TAXI_EFFECT_FRAME_VARIANT = 0,
    TAXI_EFFECT_FRAME_KIND = 1,
    TAXI_EFFECT_FRAME_INDEX = 2,
    TAXI_EFFECT_FRAME_SUB_INDEX = 3,
    TAXI_EFFECT_FRAME_WIDTH_TILES = 4,  // u16 1..8
    TAXI_EFFECT_FRAME_HEIGHT_TILES = 6, // u16 1..8
    TAXI_EFFECT_FRAME_PASSED = 8,       // 8 bytes passed on unchecked
    TAXI_EFFECT_FRAME_ANCHOR_X = 16,    // u16, at most the pixel width
    TAXI_EFFECT_FRAME_ANCHOR_Y = 18,    // u16, at most the pixel height
    TAXI_EFFECT_FRAME_WORD = 20,        // u16 passed on unchecked
    TAXI_EFFECT_FRAME_PIXEL_WIDTH = 22, // u16 = width in tiles x 8
    TAXI_EFFECT_FRAME_PIXEL_HEIGHT = 24,
    TAXI_EFFECT_FRAME_ZERO = 26,        // two zero bytes
    TAXI_EFFECT_FRAME_PIXEL_OFFSET = 28, // u32 within the pixel area: the sum of the earlier frames' counts
    TAXI_EFFECT_FRAME_PIXEL_BYTES = 32, // u32 = width x height x 4
};

// The loaded sheet: the owned (malloc) file image and its counts.
struct taxi_effect_asset {
    uint8_t *image;
    uint64_t size;
    uint32_t frame_count;
    uint32_t pixel_bytes;
};
static_assert(sizeof(taxi_effect_asset) == 24);

// What a frame look-up gives (40 bytes).
struct taxi_effect_frame {
    uint8_t info[16];          // frame record bytes 4..19: tile size, passed bytes, anchor
    uint16_t word;             // frame record bytes 20..21
    uint16_t width;            // pixels
    uint16_t height;
    uint16_t zero;
    const uint8_t *pixels;     // into the asset's image, RGBA
    uint64_t pixel_bytes;
};
static_assert(sizeof(taxi_effect_frame) == 40);
static_assert(offsetof(taxi_effect_frame, word) == 16);
static_assert(offsetof(taxi_effect_frame, pixels) == 24);
static_assert(offsetof(taxi_effect_frame, pixel_bytes) == 32);

// Loads the sheet. 0, or -1 with the record untouched: a null argument, a
// record that already holds an image, an unreadable file or one outside 12
// bytes..1 MiB, a wrong tag, a frame count outside 1..256, a size other than
// 12 + 36 N + P, a frame record out of its ranges, a repeated key, pixel
// areas that do not follow one another from 0 or do not fill P exactly.
int taxi_effect_asset_load(taxi_effect_asset *asset, const char *path);

// The same from a file image of `size` bytes in memory, which the asset
// copies.
int taxi_effect_asset_decode(taxi_effect_asset *asset, const uint8_t *data, size_t size);

// Frees the image and zeroes the record; a null record is ignored.
void taxi_effect_asset_free(taxi_effect_asset *asset);

// The first frame with the four key bytes. 1 found; 0 otherwise, also for a
// null or empty asset, a null out, a variant above 1, a kind outside 8..10
// or an index or sub-index above 255.
int taxi_effect_asset_frame(const taxi_effect_asset *asset, int variant, int kind, int index, int sub_index,
                            taxi_effect_frame *out);
