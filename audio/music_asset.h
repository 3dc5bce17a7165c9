#pragma once

#include <cstddef>
#include <cstdint>

// The music module and its index. The module is one file of several songs
// (little-endian):
//   0    u8   pattern count P
//   1    u8   song length L (orders in use)
//   2    u8   not read
//   3    u8   sample count S
//   4    u8   channel count C (at most 16 play)
//   5    u8   initial speed (ticks per row)
//   6    256  order list: the pattern number at each order position
//   262  P patterns: u8 rows R, then R rows of C five-byte cells
//        {note (bits 0-6, 0 none), sample (1-based, 0 keep), volume (16..80
//        sets 0..64), effect type, effect parameter}
//   then S samples: a 15-byte header {u32 length, u32 loop start, u32 loop
//        length (0 = no loop), i8 finetune, u8 transpose, u8 volume} and
//        `length` signed 8-bit samples; the file ends right after the last.
// The pitch table holds 768 u16 values: 12 semitones of 64 fine steps each.

enum {
    TAXI_MUSIC_MODULE_SIZE = 181241,
    TAXI_MUSIC_HEADER_SIZE = 262,
    TAXI_MUSIC_ORDER_OFFSET = 6,
    TAXI_MUSIC_ORDER_COUNT = 256,
    TAXI_MUSIC_SPEED_OFFSET = 5,
    TAXI_MUSIC_MAX_PATTERNS = 256,
    TAXI_MUSIC_MAX_SAMPLES = 256,
    TAXI_MUSIC_CELL_SIZE = 5,
    TAXI_MUSIC_SAMPLE_HEADER_SIZE = 15,
    TAXI_MUSIC_MAX_CHANNELS = 16,
    TAXI_MUSIC_PITCH_COUNT = 768,
    TAXI_MUSIC_PITCH_FILE_SIZE = 2 * TAXI_MUSIC_PITCH_COUNT, // 1,536 bytes
};

// Sample header fields, by offset from the header.
enum {
    TAXI_MUSIC_SAMPLE_LENGTH = 0,
    TAXI_MUSIC_SAMPLE_LOOP_START = 4,
    TAXI_MUSIC_SAMPLE_LOOP_LENGTH = 8,
    TAXI_MUSIC_SAMPLE_FINETUNE = 12,
    TAXI_MUSIC_SAMPLE_TRANSPOSE = 13,
    TAXI_MUSIC_SAMPLE_VOLUME = 14,
};

struct taxi_music_pattern_entry {
    uint64_t offset; // module offset of the row byte
    uint64_t size;   // 1 + R x C x 5
    uint32_t rows;
    uint32_t reserved;
};
static_assert(sizeof(taxi_music_pattern_entry) == 24);

struct taxi_music_sample_entry {
    uint64_t offset; // module offset of the 15-byte header
    uint64_t size;   // 15 + length
    uint32_t length;
    uint32_t reserved;
};
static_assert(sizeof(taxi_music_sample_entry) == 24);

// The index of a module held elsewhere (the module bytes are not owned).
struct taxi_music_asset {
    const uint8_t *module;
    uint64_t size;
    uint16_t pattern_count;
    uint16_t sample_count;
    uint16_t channel_count;
    uint16_t reserved;
    taxi_music_pattern_entry patterns[TAXI_MUSIC_MAX_PATTERNS];
    taxi_music_sample_entry samples[TAXI_MUSIC_MAX_SAMPLES];
};
static_assert(sizeof(taxi_music_asset) == 12312);
static_assert(offsetof(taxi_music_asset, patterns) == 24);
static_assert(offsetof(taxi_music_asset, samples) == 24 + 256 * 24);

// Validates and indexes a module: at least the 262 header bytes; at most 16
// channels; each pattern
// (in order from offset 262) with its row byte and cells ending before the end
// of the file; then each sample with its full header and `length` bytes; the
// last sample ending exactly at `size`. The index is written only when all of
// it holds (0), else -1.
int taxi_music_asset_index(taxi_music_asset *index, const uint8_t *module, size_t size);

// The pattern entry of the pattern at order position `order`; -1 for an order
// position beyond the list or a pattern number not below P.
int taxi_music_asset_order(const taxi_music_asset *index, uint32_t order, taxi_music_pattern_entry *entry);

// The entry of the sample whose header is at `header`, or null when it is not
// one of the module's samples.
const taxi_music_sample_entry *taxi_music_asset_sample(const taxi_music_asset *index, const uint8_t *header);

// Reads the module file at `path`, which must hold exactly 181,241 bytes, into
// a new heap buffer. On success the buffer *bytes held is freed and replaced
// (0); on failure *bytes is left as it was (-1).
int taxi_music_asset_read_module(uint8_t **bytes, const char *path);

// Frees a buffer from taxi_music_asset_read_module and nulls the pointer.
void taxi_music_asset_free_module(uint8_t **bytes);

// Reads the pitch table file at `path`, exactly 1,536 bytes, into the 768
// values at `pitch`; on failure `pitch` is left as it was (-1).
int taxi_music_asset_read_pitch(uint16_t *pitch, const char *path);

// The same from a file image of `size` bytes in memory (exactly 1,536).
int taxi_music_asset_decode_pitch(uint16_t *pitch, const uint8_t *bytes, size_t size);
