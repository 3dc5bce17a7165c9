#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The synthetic audio set: the sound bank under "audio/" and the music module
// and pitch table under "music/".
//
// Sound k is a square wave of `audio_gen_sound_level(k)` with a period of 32
// samples and `audio_gen_sound_length(k)` samples, so a test can tell from a
// mix which sound played. Sounds 201 and 202 are packed with the codebook
// (202 at twice the output rate); the rest, among them the engine loops 9, 10
// and 58, are plain with a tail that continues the wave.

enum {
    AUDIO_GEN_SOUNDS = 203,
    AUDIO_GEN_OUTPUT_RATE = 21024,
    AUDIO_GEN_FIRST_PACKED = 201,
    AUDIO_GEN_MODULE_SIZE = 181241,
    AUDIO_GEN_MODULE_CHANNELS = 4,
    AUDIO_GEN_MODULE_ROWS = 8,
    AUDIO_GEN_MODULE_SPEED = 6,
    AUDIO_GEN_SONG_LENGTH = 128,
};

// Sound signatures.
uint32_t audio_gen_sound_length(unsigned id);
int8_t audio_gen_sound_level(unsigned id);
uint16_t audio_gen_sound_rate(unsigned id);
bool audio_gen_sound_packed(unsigned id);
// Sample j of plain sound `id` (j may run into the tail).
int8_t audio_gen_sound_sample(unsigned id, uint32_t j);

// File bytes.
std::vector<uint8_t> audio_gen_codebook();
std::vector<uint8_t> audio_gen_sound(unsigned id);
std::vector<uint8_t> audio_gen_tail(unsigned id);
// A plain sound file from samples; a packed one from block indices and
// nibble bytes.
std::vector<uint8_t> audio_gen_plain_sound(uint16_t rate, const std::vector<int8_t> &samples);
std::vector<uint8_t> audio_gen_packed_sound(uint16_t rate, uint32_t sample_count, const std::vector<uint8_t> &blocks,
                                            const std::vector<uint8_t> &nibbles);

// Module building, for the set and for tests' small modules.
struct audio_gen_cell {
    uint8_t note;   // 0 none
    uint8_t sample; // 1-based, 0 keep
    uint8_t volume; // 16..80 set, else keep
    uint8_t effect;
    uint8_t parameter;
};

struct audio_gen_pattern {
    uint8_t rows;
    // rows x channels cells, row-major; missing cells are empty.
    std::vector<audio_gen_cell> cells;
};

struct audio_gen_music_sample {
    std::vector<int8_t> data;
    uint32_t loop_start;
    uint32_t loop_length;
    int8_t finetune;
    uint8_t transpose;
    uint8_t volume;
};

struct audio_gen_module {
    uint8_t song_length;
    uint8_t channels;
    uint8_t speed;
    uint8_t orders[256];
    std::vector<audio_gen_pattern> patterns;
    std::vector<audio_gen_music_sample> samples;
};

// Sets the cell at (row, channel) of a pattern with `channels` channels,
// growing the cell list as needed.
void audio_gen_set_cell(audio_gen_pattern *pattern, uint8_t channels, unsigned row, unsigned channel,
                        audio_gen_cell cell);
std::vector<uint8_t> audio_gen_module_bytes(const audio_gen_module &module);

// The set's module: song starts 63, 88, 115, 34 and order 5 each play their
// own note (audio_gen_song_note(slot), slot 0..4 in that order) on channel 0,
// and end their pattern with a jump to their own start. The one looped sample
// pads the file to 181,241 bytes.
audio_gen_module audio_gen_original_module();
uint8_t audio_gen_song_note(unsigned slot);
uint32_t audio_gen_song_order(unsigned slot);
// An equal-tempered table: value i = 16,726 x 2^(i / 768), rounded.
std::vector<uint8_t> audio_gen_pitch_table();

// The generator step: writes audio/codebook.bin, audio/%03u.qvs,
// audio/%03u.tail, music/original-module.bin and music/pitch-table.bin.
int audio_gen_write(assetgen_output *out);
