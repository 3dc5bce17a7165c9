#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_asset.h"
#include "audio/audio_channel.h"
#include "audio/audio_host.h"
#include "audio/music_tracker.h"

// Audio frame production: one frame of 352 signed 8-bit samples at 21,024 Hz
// per handheld frame (21,024 / 59.7275 Hz rounded). The music tracker and the
// four effect channels are mixed into a 16-bit accumulator, converted to 8
// bits into one of two alternating output buffers, folded into a running
// hash and handed to the output host or the capture.

enum {
    TAXI_AUDIO_OUTPUT_RATE = 21024,
    TAXI_AUDIO_FRAME_SAMPLES = 352,
    TAXI_AUDIO_WRITE_TIMEOUT_MS = 1000,
};

// The per-frame control record.
struct taxi_audio_source_frame {
    uint32_t output_index;   // the output buffer (0 or 1) of the next frame; flips after each
    uint32_t rate;           // output rate
    uint32_t music_samples;  // out: nonzero samples of the music mix
    uint8_t music_produced;  // out: music was mixed into the frame
    uint8_t music_divider;   // the music clock divider 0..6
    uint8_t effects_mixed;   // out: effect channels that played
    uint8_t output_enabled;  // 0 silences everything
    uint8_t music_gate;
    uint8_t effects_gate;
    uint8_t effects_enabled; // 0 silences the effects
    uint8_t music_volume;
    uint8_t effects_volume;
    uint8_t fade_applies;
    uint8_t fade_flag;       // 0
    uint8_t reserved0;
    uint16_t fade_factor;    // 64..256
    uint8_t reserved1[2];
};
static_assert(sizeof(taxi_audio_source_frame) == 28);
static_assert(offsetof(taxi_audio_source_frame, music_produced) == 12);
static_assert(offsetof(taxi_audio_source_frame, fade_factor) == 24);

struct taxi_audio_output_buffer {
    int8_t *data;
    uint32_t length; // samples
};

// Mixes the tracker's voices into `mix`. The first `length` samples are
// cleared when (the music gate is open and the tracker plays) or (the effects
// gate is open and effects are enabled) or output is disabled; the voices are
// mixed only with the music gate open, output enabled and the tracker
// playing. -1 for a capacity below the length, null pointers, more than 16
// voices or a failing voice.
int taxi_music_buffer(taxi_music_tracker *tracker, const taxi_music_asset *asset, int16_t *mix, uint32_t capacity,
                      uint32_t length, uint32_t music_gate, uint32_t effects_gate, uint32_t effects_enabled,
                      uint32_t output_enabled, uint32_t music_volume, uint32_t fade_applies, uint32_t fade_factor);

// With the effects gate open, effects and output enabled, mixes each channel
// that holds a sound (counted in *mixed) at the effective volume of
// `effects_volume` and the channel's own. -1 for null pointers or a failing
// channel.
int taxi_audio_effects_buffer(taxi_audio_channel *channels, uint8_t *mixed, int16_t *mix, uint32_t length,
                              const int8_t *codebook, uint32_t codebook_size, uint32_t effects_gate,
                              uint32_t effects_enabled, uint32_t output_enabled, uint32_t effects_volume);

// Converts the mix into the output buffer of the control's output index, or
// clears it when output is disabled or nothing may sound; then flips the
// index. -1 for null pointers, an index above 1, or (when converting) a
// buffer length that is not a multiple of 4 or above the capacity.
int taxi_audio_output(taxi_audio_source_frame *control, const taxi_audio_output_buffer outputs[2],
                      const int16_t *mix, uint32_t capacity, uint32_t output_enabled, uint32_t music_gate,
                      uint32_t tracker_playing, uint32_t effects_gate, uint32_t effects_enabled);

// One frame: the music clock (the tracker ticks on 6 of 7 frames while music
// runs; *ticked tells), the music mix, the music sample count, the effects
// and the conversion. -1 for null pointers, an output index above 1, a rate
// of 0, a capacity below the output buffer's length or a failing step.
int taxi_audio_frame_step(taxi_audio_source_frame *control, taxi_music_tracker *tracker,
                          const taxi_music_asset *asset, const uint16_t *pitch, const taxi_music_context *context,
                          taxi_audio_channel *channels, const taxi_audio_asset *bank, int16_t *mix,
                          uint32_t capacity, const taxi_audio_output_buffer outputs[2], uint8_t *ticked);

// 64-bit FNV-1a of `size` bytes folded into `hash`.
uint64_t taxi_audio_hash(uint64_t hash, const void *bytes, size_t size);

enum : uint64_t { TAXI_AUDIO_HASH_BASIS = 0xCBF29CE484222325ull };

// ---- The live frame ---------------------------------------------------------

// The capture of the earned-audio check: while `write` is set, frames go to
// it instead of the output host. It answers the bytes written.
struct native_audio_capture_sink {
    size_t (*write)(void *user, const int8_t *bytes, size_t size);
    void *user;
};
extern native_audio_capture_sink native_audio_capture;

// The fare session's end flag and exit state, which decide whether the music
// fades; null: no fade.
struct native_audio_fare_source {
    void (*end_state)(void *user, uint8_t *end_flag, uint8_t *exit_state);
    void *user;
};
extern native_audio_fare_source native_audio_fare;

extern int audio_live;                  // 1 once the audio set-up has completed
extern taxi_audio_host *audio_host;     // the output host, null when sound is not played
extern taxi_audio_asset audio_bank;
extern taxi_audio_channel audio_channels[TAXI_AUDIO_CHANNEL_COUNT];
extern taxi_music_asset music_asset;
extern uint16_t music_pitch[TAXI_MUSIC_PITCH_COUNT];
extern taxi_music_tracker music_tracker;
extern taxi_music_context music_context;
extern uint8_t music_divider;
extern uint16_t music_fade_factor;      // 64..256, 256 = no fade
// The run's tracker starts per song: 0..3 the four songs (drawn by a
// session's or a challenge's start), 4 the menu song (order 5: the menus,
// the credits and the pause exit's restart). The front end counts its
// starts here too.
extern uint32_t music_starts[5];

extern taxi_audio_source_frame audio_source_frame;
extern int8_t audio_source_output[2][TAXI_AUDIO_FRAME_SAMPLES];
extern int16_t audio_source_mix[TAXI_AUDIO_FRAME_SAMPLES];

struct native_audio_counters {
    uint64_t audio_frames;
    uint64_t audio_pcm_hash;        // FNV-1a of every frame's bytes
    uint64_t audio_nonzero_samples;
    uint64_t audio_nonzero_frames;
    uint64_t music_frames;
    uint64_t music_faded_frames;
    uint64_t music_nonzero_samples;
    uint64_t music_dispatches;      // frames in which the tracker ticked
    uint64_t audio_busy;            // frames the host had no room for
};
extern native_audio_counters audio_counters;

// One live frame, nothing unless `audio_live` is 1: the settings and the fade
// go into the control record, the frame is made, hashed and counted, and
// written to the capture or to `audio_host` (waiting at most 1,000 ms for
// room). Null when done, else the sentence with which the run must end.
const char *audio_frame();
