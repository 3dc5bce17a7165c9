/*
 * Builds the sound bank, the codebook and the music module from arithmetic alone. A sound's id
 * fixes its length, level, rate and packing, and both the sound body and its tail draw on the same
 * sample function for plain sounds. The module is first assembled as structures, with its sample
 * sized last to fill the file, and then serialised. The write step produces everything in turn and
 * gives up at the first failure.
 */
#include "tools/assetgen/audio_gen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// HEADER is the module's six single bytes plus 256 orders; SAMPLE_HEADER is three u32 and three u8
// fields. Both must match what audio_gen_module_bytes puts out, since the padding is computed from
// them.
enum {
    WAVE_HALF_PERIOD = 16,
    TAIL = 256,
    CODEBOOKS = 38,
    HEADER = 262,
    SAMPLE_HEADER = 15,
};

// Both tables are indexed by the same slot, so their entries must stay paired.
const uint32_t song_orders[5] = {63, 88, 115, 34, 5};
const uint8_t song_notes[5] = {49, 51, 53, 56, 58};

} // namespace

uint32_t audio_gen_sound_length(unsigned id) { return 40 + 8 * id; }

// Levels run from 16 to 115, so the negated half of the wave fits int8 too. Ids 100 apart share a
// level but differ in length.
int8_t audio_gen_sound_level(unsigned id) { return static_cast<int8_t>(16 + id % 100); }

uint16_t audio_gen_sound_rate(unsigned id) { return id == 202 ? 2 * AUDIO_GEN_OUTPUT_RATE : AUDIO_GEN_OUTPUT_RATE; }

bool audio_gen_sound_packed(unsigned id) { return id >= AUDIO_GEN_FIRST_PACKED; }

int8_t audio_gen_sound_sample(unsigned id, uint32_t j)
{
    int8_t level = audio_gen_sound_level(id);
    return (j / WAVE_HALF_PERIOD) % 2 ? static_cast<int8_t>(-level) : level;
}

std::vector<uint8_t> audio_gen_codebook()
{
    // Codebook k, entry n: (n - 8) x (1 + k % 15), a ramp through zero.
    std::vector<uint8_t> out;
    // The extremes are -8 x 15 = -120 and 7 x 15 = 105, so each product fits int8. Codebooks 15
    // apart are identical.
    for (int k = 0; k < CODEBOOKS; ++k)
        for (int n = 0; n < 16; ++n)
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>((n - 8) * (1 + k % 15))));
    return out;
}

std::vector<uint8_t> audio_gen_plain_sound(uint16_t rate, const std::vector<int8_t> &samples)
{
    std::vector<uint8_t> out;
    assetgen_put_u16(&out, rate);
    // The packed layout puts its block count in this field; a plain sound has no blocks.
    assetgen_put_u16(&out, 0);
    assetgen_put_u32(&out, static_cast<uint32_t>(samples.size()));
    assetgen_put_bytes(&out, samples.data(), samples.size());
    return out;
}

std::vector<uint8_t> audio_gen_packed_sound(uint16_t rate, uint32_t sample_count, const std::vector<uint8_t> &blocks,
                                            const std::vector<uint8_t> &nibbles)
{
    std::vector<uint8_t> out;
    assetgen_put_u16(&out, rate);
    assetgen_put_u16(&out, static_cast<uint16_t>(blocks.size()));
    assetgen_put_u32(&out, sample_count);
    assetgen_put_bytes(&out, blocks.data(), blocks.size());
    assetgen_put_bytes(&out, nibbles.data(), nibbles.size());
    return out;
}

std::vector<uint8_t> audio_gen_sound(unsigned id)
{
    uint32_t count = audio_gen_sound_length(id);
    if (!audio_gen_sound_packed(id)) {
        std::vector<int8_t> samples(count);
        for (uint32_t j = 0; j < count; ++j)
            samples[j] = audio_gen_sound_sample(id, j);
        return audio_gen_plain_sound(audio_gen_sound_rate(id), samples);
    }
    // Block b uses codebook (id + b) % 38; the nibbles switch between entries
    // 12 and 3 every 16 samples, a square wave through the codebook.
    std::vector<uint8_t> blocks((count + 15) / 16);
    // One index for each 16 samples, the last block possibly partial: sound 202 has 1,656 samples
    // and so 104 blocks. Sound 201 starts with codebook 201 % 38 = 11.
    for (size_t b = 0; b < blocks.size(); ++b)
        blocks[b] = static_cast<uint8_t>((id + b) % CODEBOOKS);
    std::vector<uint8_t> nibbles((count + 1) / 2, 0);
    for (uint32_t j = 0; j < count; ++j) {
        uint8_t nibble = (j / WAVE_HALF_PERIOD) % 2 ? 3 : 12;
        // Even samples take the low half of a byte and odd ones the high half, so sample 17 lands
        // in the high half of byte 8. The OR relies on the bytes starting at zero.
        nibbles[j / 2] |= static_cast<uint8_t>(j % 2 ? nibble << 4 : nibble);
    }
    return audio_gen_packed_sound(audio_gen_sound_rate(id), count, blocks, nibbles);
}

std::vector<uint8_t> audio_gen_tail(unsigned id)
{
    std::vector<uint8_t> out(TAIL);
    uint32_t count = audio_gen_sound_length(id);
    // Sample numbers go on from the body's end, which keeps the phase: sound 0 has 40 samples, so
    // its tail opens with the remaining 8 of a positive half.
    for (uint32_t j = 0; j < TAIL; ++j)
        out[j] = static_cast<uint8_t>(audio_gen_sound_sample(id, count + j));
    return out;
}

void audio_gen_set_cell(audio_gen_pattern *pattern, uint8_t channels, unsigned row, unsigned channel,
                        audio_gen_cell cell)
{
    // The channel must be below `channels`, or the cell falls into a later row. With 4 channels,
    // row 7 channel 0 is index 28, and the list grows to 29 cells.
    size_t index = size_t(row) * channels + channel;
    if (pattern->cells.size() <= index)
        pattern->cells.resize(index + 1, audio_gen_cell{});
    pattern->cells[index] = cell;
}

std::vector<uint8_t> audio_gen_module_bytes(const audio_gen_module &module)
{
    std::vector<uint8_t> out;
    // Pattern and sample counts are stored in one byte each, so neither may exceed 255.
    assetgen_put_u8(&out, static_cast<uint8_t>(module.patterns.size()));
    assetgen_put_u8(&out, module.song_length);
    assetgen_put_u8(&out, 0);
    assetgen_put_u8(&out, static_cast<uint8_t>(module.samples.size()));
    assetgen_put_u8(&out, module.channels);
    assetgen_put_u8(&out, module.speed);
    assetgen_put_bytes(&out, module.orders, sizeof module.orders);
    for (const audio_gen_pattern &pattern : module.patterns) {
        assetgen_put_u8(&out, pattern.rows);
        size_t cells = size_t(pattern.rows) * module.channels;
        for (size_t i = 0; i < cells; ++i) {
            // The file holds the full grid: a short cell list is filled out with empty cells, and
            // cells beyond rows x channels are dropped.
            audio_gen_cell c = i < pattern.cells.size() ? pattern.cells[i] : audio_gen_cell{};
            const uint8_t bytes[5] = {c.note, c.sample, c.volume, c.effect, c.parameter};
            assetgen_put_bytes(&out, bytes, sizeof bytes);
        }
    }
    for (const audio_gen_music_sample &sample : module.samples) {
        assetgen_put_u32(&out, static_cast<uint32_t>(sample.data.size()));
        assetgen_put_u32(&out, sample.loop_start);
        assetgen_put_u32(&out, sample.loop_length);
        assetgen_put_u8(&out, static_cast<uint8_t>(sample.finetune));
        assetgen_put_u8(&out, sample.transpose);
        assetgen_put_u8(&out, sample.volume);
        assetgen_put_bytes(&out, sample.data.data(), sample.data.size());
    }
    return out;
}

uint8_t audio_gen_song_note(unsigned slot) { return slot < 5 ? song_notes[slot] : 0; }

uint32_t audio_gen_song_order(unsigned slot) { return slot < 5 ? song_orders[slot] : 0; }

audio_gen_module audio_gen_original_module()
{
    // Zeroing the module points each order at pattern 0, so orders not set below stay silent.
    audio_gen_module module{};
    module.song_length = AUDIO_GEN_SONG_LENGTH;
    module.channels = AUDIO_GEN_MODULE_CHANNELS;
    module.speed = AUDIO_GEN_MODULE_SPEED;
    // Pattern 0 is silence; pattern 1 + slot starts song `slot`.
    module.patterns.push_back({AUDIO_GEN_MODULE_ROWS, {}});
    for (unsigned slot = 0; slot < 5; ++slot) {
        audio_gen_pattern pattern{AUDIO_GEN_MODULE_ROWS, {}};
        audio_gen_set_cell(&pattern, module.channels, 0, 0, {song_notes[slot], 1, 80, 0, 0});
        // The last row's effect 11 carries the song's own order as its parameter, the jump that
        // repeats the pattern.
        audio_gen_set_cell(&pattern, module.channels, AUDIO_GEN_MODULE_ROWS - 1, 0,
                           {0, 0, 0, 11, static_cast<uint8_t>(song_orders[slot])});
        module.patterns.push_back(pattern);
        module.orders[song_orders[slot]] = static_cast<uint8_t>(1 + slot);
    }

    // All patterns must be in place before this sum. Six patterns of 1 + 8 x 4 x 5 = 161 bytes and
    // 277 bytes of headers make 1,243, leaving 179,998 for the sample data.
    size_t used = HEADER + SAMPLE_HEADER;
    for (const audio_gen_pattern &pattern : module.patterns)
        used += 1 + size_t(pattern.rows) * module.channels * 5;
    audio_gen_music_sample sample{};
    sample.data.resize(AUDIO_GEN_MODULE_SIZE - used);
    for (size_t j = 0; j < sample.data.size(); ++j)
        sample.data[j] = static_cast<int8_t>((j / WAVE_HALF_PERIOD) % 2 ? -48 : 48);
    sample.loop_start = 0;
    // 256 samples are eight whole periods of 32, so the wave joins up where the loop wraps.
    sample.loop_length = 256;
    sample.volume = 64;
    module.samples.push_back(sample);
    return module;
}

std::vector<uint8_t> audio_gen_pitch_table()
{
    std::vector<uint8_t> out;
    // The 768 entries span one doubling, from 16,726 up to 33,422, which needs the full unsigned
    // 16-bit range.
    for (int i = 0; i < 768; ++i)
        assetgen_put_u16(&out, static_cast<uint16_t>(std::lround(16726.0 * std::exp2(i / 768.0))));
    return out;
}

int audio_gen_write(assetgen_output *out)
{
    if (assetgen_write_file(out, "audio/codebook.bin", audio_gen_codebook()) != 0)
        return -1;
    for (unsigned id = 0; id < AUDIO_GEN_SOUNDS; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "audio/%03u.qvs", id);
        if (assetgen_write_file(out, name, audio_gen_sound(id)) != 0)
            return -1;
        if (!audio_gen_sound_packed(id)) {
            std::snprintf(name, sizeof name, "audio/%03u.tail", id);
            if (assetgen_write_file(out, name, audio_gen_tail(id)) != 0)
                return -1;
        }
    }
    std::vector<uint8_t> module = audio_gen_module_bytes(audio_gen_original_module());
    // Catches a change to the serialised layout that the size constants do not follow, before the
    // module is written.
    if (module.size() != AUDIO_GEN_MODULE_SIZE)
        return -1;
    if (assetgen_write_file(out, "music/original-module.bin", module) != 0)
        return -1;
    return assetgen_write_file(out, "music/pitch-table.bin", audio_gen_pitch_table());
}
