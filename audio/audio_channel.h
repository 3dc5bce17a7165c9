#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_asset.h"

// The four sound-effect channels. A channel plays one bank sound at its own
// rate over the output rate; a sound may loop or be protected from being
// stolen by a later start.

enum {
    TAXI_AUDIO_CHANNEL_COUNT = 4,
    TAXI_AUDIO_CHANNEL_VOLUME_MAX = 64,
    TAXI_AUDIO_MIX_COUNT_MAX = 2147483647,
};

struct taxi_audio_channel {
    uint32_t position;      // 24.8 sample index into the playing sound
    uint32_t step;          // sound rate x 256 / output rate
    uint16_t rate;          // playing rate in Hz (a stop sets it to the value given)
    uint8_t loop;           // nonzero: the sound loops
    uint8_t protect;        // nonzero: never stolen
    uint8_t volume;         // 0..64
    int8_t last_packed;     // the last codebook sample mixed from a packed sound
    uint8_t reserved0[2];
    const taxi_audio_sound *sound; // null: the channel is free
    uint8_t reserved1[8];   // keeps the record at its 32 bytes
};
static_assert(sizeof(taxi_audio_channel) == 32);
static_assert(offsetof(taxi_audio_channel, step) == 4);
static_assert(offsetof(taxi_audio_channel, rate) == 8);
static_assert(offsetof(taxi_audio_channel, loop) == 10);
static_assert(offsetof(taxi_audio_channel, protect) == 11);
static_assert(offsetof(taxi_audio_channel, volume) == 12);
static_assert(offsetof(taxi_audio_channel, last_packed) == 13);
static_assert(offsetof(taxi_audio_channel, sound) == 16);

// Starts `sound` on the first free channel of the four at `channels`, else on
// the lowest-numbered one that neither loops nor is protected. Answers the
// channel 0..3, -1 when every channel loops or is protected, or -2 for null
// channels or sound, a sound without data, a sound rate of 0 or an output rate
// of 0. The channel plays from position 0 at volume 64, step = rate x 256 /
// output rate.
int taxi_audio_channel_start(taxi_audio_channel *channels, const taxi_audio_sound *sound, uint32_t output_rate,
                             uint8_t loop, uint8_t protect);

// Frees the channel (sound, loop, protect, last sample, position and step
// cleared) and sets its rate field to `rate`. 1 when it was playing, 0 when it
// was free, -2 for null.
int taxi_audio_channel_stop(taxi_audio_channel *channel, uint16_t rate);

// Frees all four (the rate fields stay); answers how many were playing, or -2.
int taxi_audio_channels_stop(taxi_audio_channel *channels);

// taxi_audio_channel_stop on each of the four; answers how many were playing,
// or -2.
int taxi_audio_channels_stop_rate(taxi_audio_channel *channels, uint16_t rate);

// Clears the sound, loop and protect of all four; nothing for null.
void taxi_audio_channels_init(taxi_audio_channel *channels);

// volume = min(volume, 64); nothing for null.
void taxi_audio_channel_volume(taxi_audio_channel *channel, uint32_t volume);

// Sets the playing rate and step = rate x 256 / output rate; -2 for a null
// channel or an output rate of 0, else 0.
int taxi_audio_channel_pitch(taxi_audio_channel *channel, uint16_t rate, uint32_t output_rate);

// 1 when the channel plays a sound whose sample data (after its block table)
// is that of `sound`; 0 for a null or free channel, a null sound or missing
// data.
int taxi_audio_channel_busy(const taxi_audio_channel *channel, const taxi_audio_sound *sound);

// (a x b) >> 6 over the low bytes of both: 64 x 64 gives 64.
uint32_t taxi_audio_effective_volume(uint32_t a, uint32_t b);

// Mixes `count` output samples of the channel into `mix` at `volume` and
// advances it. Answers the samples mixed, 0 when the channel is free, plays a
// packed sound as a loop (which stays silent until stopped) or its sound has
// just ended (the channel is freed), or -2 for bad arguments and failed mixes.
// A sound that ends within the frame is mixed up to its end and frees the
// channel in the same frame.
int taxi_audio_channel_mix(taxi_audio_channel *channel, int16_t *mix, uint32_t count, const int8_t *codebook,
                           uint32_t codebook_size, uint32_t volume);
