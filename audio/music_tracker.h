#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio/music_asset.h"

// The music tracker: plays the module's order list one tick per tick of the
// music clock, reading a row every `speed` ticks. A song ends at the end of
// the order list or at a jump cell, and the next song is chosen through the
// music context: the module's own order (authored-order flag), a song asked
// for by the Sound menu, or one of the four songs at random.

// One voice of the tracker.
struct taxi_music_channel {
    uint8_t note;           // stored note: note + transpose - 1
    uint8_t reserved0;
    int16_t pitch;          // note value + 7,616
    uint32_t frequency;     // Hz
    uint8_t sample_number;  // 0-based
    uint8_t reserved1[3];
    uint32_t position;      // 24.8 sample index
    uint32_t step;          // position increment per output sample
    uint16_t sample_volume; // the sample header's volume byte
    uint16_t volume;        // 0..64
    uint8_t loop_row;
    uint8_t reserved2;
    int16_t loop_count;
    uint32_t reserved3;
    const uint8_t *sample;  // the sample's header in the module; null = silent
};
static_assert(sizeof(taxi_music_channel) == 40);
static_assert(offsetof(taxi_music_channel, pitch) == 2);
static_assert(offsetof(taxi_music_channel, frequency) == 4);
static_assert(offsetof(taxi_music_channel, position) == 12);
static_assert(offsetof(taxi_music_channel, volume) == 22);
static_assert(offsetof(taxi_music_channel, sample) == 32);

struct taxi_music_tracker {
    uint8_t playing; // 1 while the tracker plays; the first field
    uint8_t enabled; // set by the starters; the music clock needs it
    uint8_t speed;   // ticks per row
    uint8_t tick;    // tick within the row
    uint8_t delay;   // added to the speed, always 0
    uint8_t order;   // current order position
    uint8_t row;     // current row
    uint8_t reserved0;
    int16_t next_order; // order to take at the next row, -1 none
    int16_t next_row;   // row to take at the next row, -1 none
    uint8_t channels;   // channel count C
    uint8_t reserved1[3];
    uint64_t pattern;   // module offset of the current pattern
    taxi_music_channel voices[TAXI_MUSIC_MAX_CHANNELS];
};
static_assert(offsetof(taxi_music_tracker, playing) == 0);
static_assert(offsetof(taxi_music_tracker, enabled) == 1);
static_assert(offsetof(taxi_music_tracker, next_order) == 8);
static_assert(offsetof(taxi_music_tracker, pattern) == 16);
static_assert(offsetof(taxi_music_tracker, voices) == 24);
// No padding, so that two trackers compare equal byte for byte exactly when
// their fields do.
static_assert(std::has_unique_object_representations_v<taxi_music_tracker>);

// A draw 0..0xFFFF from the random state word it is given.
typedef uint32_t (*taxi_music_random_fn)(uint32_t *state);

struct taxi_music_context {
    uint8_t authored_order; // 1: follow the module's own jumps, restart at order 5
    uint8_t song_request;   // 1: the Sound menu asks for a song
    uint8_t request_kind;   // 3: the chosen song plays
    uint8_t chosen_song;    // 0..4
    uint8_t reserved[4];
    taxi_music_random_fn random;
    uint32_t *random_state;
};
static_assert(sizeof(taxi_music_context) == 24);
static_assert(offsetof(taxi_music_context, random) == 8);

enum {
    TAXI_MUSIC_EFFECT_VOLUME_SLIDE = 6,
    TAXI_MUSIC_EFFECT_VOLUME_SLIDE_2 = 10,
    TAXI_MUSIC_EFFECT_JUMP = 11,
    TAXI_MUSIC_EFFECT_VOLUME = 12,
    TAXI_MUSIC_EFFECT_BREAK = 13,
    TAXI_MUSIC_EFFECT_EXTENDED = 14, // high nibble 6: pattern loop
    TAXI_MUSIC_EFFECT_SPEED = 15,
    TAXI_MUSIC_PITCH_BASE = 7616,
    TAXI_MUSIC_CLOCK_PERIOD = 7, // the tracker ticks on 6 of every 7 frames
};

// Resets the tracker to play from order position `order`: stopped while it
// resets, speed from the module, tick and delay 0, row 0, no next order or
// row, the module's channel count and the order's pattern; then playing. The
// voices are not touched. 1, or 0 (nothing written) when the order's pattern
// is invalid.
int taxi_music_start(taxi_music_tracker *tracker, const taxi_music_asset *asset, uint32_t order);

// taxi_music_start, then every voice's note, pitch, sample number, position
// and sample cleared. 1 or 0.
int taxi_music_tracker_start(taxi_music_tracker *tracker, const taxi_music_asset *asset, uint32_t order);

// Begins a session's music: stops the tracker (playing and enabled 0) and
// clears *started. With music off, *song = a draw & 3 (the draw happens
// either way) and 0. With music on, indexes the module into `asset`, draws,
// *song = draw & 3 and starts the song's first order (63, 88, 115, 34), then
// enabled = 1 and *started = 1. -1 for null arguments or a failed index or
// start.
int taxi_music_session_begin(taxi_music_tracker *tracker, taxi_music_asset *asset, const uint8_t *module,
                             size_t size, int music_on, taxi_music_random_fn random, uint32_t *random_state,
                             uint8_t *started, uint8_t *song);

// Mode 0 (stop) and 1 (pause) clear `playing`, mode 2 (resume) sets it;
// nothing else changes, so the tracker continues where it halted. -1 for a
// null tracker or a mode above 2.
int taxi_music_playback(taxi_music_tracker *tracker, uint32_t mode);

// One tracker tick at `output_rate`. On tick 0: the next-order and next-row
// marks are taken, the row's events run and the row ends (pattern end, song
// end and restart); on other ticks the volume slides run. Then the tick
// advances and wraps once it reaches speed + delay. 1, or 0 with the tracker
// unchanged for a null argument, a rate of 0, more than 16 channels or a
// failing step.
int taxi_music_tracker_tick(taxi_music_tracker *tracker, const taxi_music_asset *asset, const uint16_t *pitch,
                            uint32_t output_rate, const taxi_music_context *context);

// The row events alone, as on tick 0. 1 or 0 (tracker unchanged).
int taxi_music_tracker_row(taxi_music_tracker *tracker, const taxi_music_asset *asset, const uint16_t *pitch,
                           uint32_t output_rate, const taxi_music_context *context);

// The volume slides of the current row alone. 1 or 0.
int taxi_music_tracker_nonrow(taxi_music_tracker *tracker, const taxi_music_asset *asset);

// The end-of-row step alone: row advance, pattern end, song end and restart.
// 1 or 0 (tracker unchanged).
int taxi_music_tracker_finish_row(taxi_music_tracker *tracker, const taxi_music_asset *asset,
                                  const taxi_music_context *context);

// A jump cell to order `target`. Without a song request (or with a request of
// another kind than 3): with the authored-order flag the next row is 0 and
// the next order the target (0 when it is not below the song length);
// otherwise a random song restarts the tracker. With a request of kind 3 the
// chosen song (0..4; order 5 for 4) restarts it. A restart (here or at a
// song's end) clears every voice whole and plays the song from its first
// row. 1 or 0 (tracker unchanged).
int taxi_music_tracker_jump(taxi_music_tracker *tracker, const taxi_music_asset *asset,
                            const taxi_music_context *context, uint32_t target);

// Mixes one voice: silent (0) without a sample or with a step of 0. The
// volume is ((voice volume x music volume >> 6) x sample volume) >> 6, and
// x fade factor >> 8 when the fade applies. A looping sample plays its loop,
// kept inside the sample; any other plays to its end, which silences the
// voice. -1 for bad arguments, a sample that is not one of the module's or a
// failed mix.
int taxi_music_voice_mix(taxi_music_channel *voice, const taxi_music_asset *asset, int16_t *mix, uint32_t count,
                         uint32_t music_volume, int fade_applies, uint32_t fade_factor);

// Sets the voice's note, pitch, frequency and step for `note` (1..127) played
// with a sample's transpose and finetune. A note outside the pitch table's
// octaves gets frequency and step 0 and stays silent. 1, or 0 (nothing
// written) for note 0, a null pointer or a rate of 0.
int taxi_music_note(taxi_music_channel *voice, uint32_t note, uint8_t transpose, int8_t finetune,
                    const uint16_t *pitch, uint32_t output_rate);

// Effects 12 (volume), 13 (pattern break), 14 with high nibble 6 (pattern
// loop) and 15 (speed) of one voice; other types do nothing. `jumped` tells
// whether a jump cell came earlier in the same row. 1, or 0 for type 11 and
// null pointers.
int taxi_music_row_effect(taxi_music_tracker *tracker, taxi_music_channel *voice, const taxi_music_asset *asset,
                          uint32_t type, uint32_t parameter, int jumped);

// Sample, note and volume of one five-byte cell. A sample number selects that
// sample from its start at volume 64 (0 when the sample does not exist); a
// note takes its pitch from the voice's sample, and on a voice without one it
// stays silent; a volume byte of 16..80 sets the volume. 1 or 0 (voice
// unchanged).
int taxi_music_event_prefix(taxi_music_channel *voice, const taxi_music_asset *asset, const uint8_t *cell,
                            const uint16_t *pitch, uint32_t output_rate);

// The volume slide of effect types 6 and 10 (other types keep the volume): a
// parameter above 15 adds its high nibble, capped at 64; 1..15 subtracts it,
// not below 0.
uint16_t taxi_music_volume_tick(uint16_t volume, uint32_t type, uint32_t parameter);

// Advances the divider 0..6 (6 wraps to 0) and answers 1 when it was not 6
// and the music gate, the enabled byte and the playing flag are all set.
int taxi_music_clock_gate(uint8_t *divider, uint32_t music_gate, uint32_t enabled, uint32_t playing);

// 1 when the session's end flag is set or its exit state is 1 or 2.
int taxi_music_fade_gate(uint32_t end_flag, uint32_t exit_state);

// While the fade gate holds, factor - 4 x ticks, not below 64; otherwise the
// factor unchanged.
uint16_t taxi_music_fade_step(uint16_t factor, uint32_t ticks, uint32_t end_flag, uint32_t exit_state);
