#pragma once

#include <cstddef>
#include <cstdint>

// The sound bank: 203 short sounds, each either plain signed 8-bit samples or
// packed with the bank's codebook (each block of 16 samples picks one of 38
// sixteen-entry codebooks and stores a 4-bit index per sample).
//
// Files in the bank folder, little-endian:
//   "codebook.bin"  exactly 608 bytes: codebook k at bytes 16k..16k+15.
//   "%03u.qvs"      u16 rate (Hz, not 0), u16 block bytes (0 = plain),
//                   u32 sample count (at most 2,000,000), then the payload and
//                   the end of the file. Plain: `sample count` samples. Packed:
//                   `block bytes` codebook indices (each at most 37, at least
//                   one per 16 samples) then (count + 1) / 2 nibble bytes, the
//                   even sample in the low nibble.
//   "%03u.tail"     plain sounds only: exactly 256 more samples, appended in
//                   memory after the sound's own.

enum {
    TAXI_AUDIO_SOUND_COUNT = 203,
    TAXI_AUDIO_CODEBOOKS = 38,
    TAXI_AUDIO_CODEBOOK_SIZE = TAXI_AUDIO_CODEBOOKS * 16, // 608 bytes
    TAXI_AUDIO_TAIL_SIZE = 256,
    TAXI_AUDIO_SOUND_HEADER_SIZE = 8,
    TAXI_AUDIO_MAX_SAMPLES = 2000000,
    TAXI_AUDIO_BLOCK_SAMPLES = 16,
    TAXI_AUDIO_PATH_MAX = 4096, // paths of 4,096 characters or more are refused
    // The largest sound file: a plain sound of the maximum count (a packed one
    // is at most 65,535 + 1,000,000 payload bytes).
    TAXI_AUDIO_MAX_SOUND_FILE = TAXI_AUDIO_SOUND_HEADER_SIZE + TAXI_AUDIO_MAX_SAMPLES,
};

// One sound of the bank. `data` is owned: the plain samples followed by the
// 256 tail samples, or the block indices followed by the nibble bytes.
struct taxi_audio_sound {
    uint16_t rate;         // Hz
    uint16_t block_bytes;  // 0 for a plain sound
    uint32_t sample_count;
    uint8_t *data;
    uint64_t data_size;    // sample count + 256, or block bytes + (sample count + 1) / 2
};
static_assert(sizeof(taxi_audio_sound) == 24);
static_assert(offsetof(taxi_audio_sound, block_bytes) == 2);
static_assert(offsetof(taxi_audio_sound, sample_count) == 4);
static_assert(offsetof(taxi_audio_sound, data) == 8);
static_assert(offsetof(taxi_audio_sound, data_size) == 16);

struct taxi_audio_asset {
    int8_t codebook[TAXI_AUDIO_CODEBOOK_SIZE];
    taxi_audio_sound sounds[TAXI_AUDIO_SOUND_COUNT];
};
static_assert(sizeof(taxi_audio_asset) == 5480);
static_assert(offsetof(taxi_audio_asset, sounds) == TAXI_AUDIO_CODEBOOK_SIZE);

// Loads the whole bank from `folder` ("%s/codebook.bin", then for k = 0..202
// "%s/%03u.qvs" and, for plain sounds, "%s/%03u.tail"). Every size, the end of
// every file, the rate, the count limit, the block bytes and every block index
// are checked. On success the bank's old buffers are freed and the new bank
// replaces it (0); on any failure everything read is freed and the bank is
// left as it was (-1).
int taxi_audio_asset_load(taxi_audio_asset *bank, const char *folder);

// Decodes one sound file image of `size` bytes; a plain sound also takes the
// 256 bytes at `tail` (which may be null for a packed sound). 0 with *out
// filled and its buffer owned by the caller, or -1 with *out untouched.
int taxi_audio_sound_decode(taxi_audio_sound *out, const uint8_t *bytes, size_t size, const uint8_t *tail);

// Frees all sound buffers and zeroes the bank; nothing for null.
void taxi_audio_asset_free(taxi_audio_asset *bank);
