#include "audio/audio_mix.h"

#include <algorithm>

#include "common/wrap.h"

namespace {

// mix + volume x sample, wrapping at 16 bits.
inline int16_t mix_add(int16_t mix, uint32_t volume, int8_t sample)
{
    uint32_t product = volume * taxi_u32(sample);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(mix)) + product));
}

// Mixes `n` samples read at positions p, p + step, ... that the caller has
// checked, without the 32-bit position wrapping among them. Each position is
// computed from p alone, so no sample waits for the one before it; at a step
// of one sample (256) the indices are consecutive and the loop runs on
// vector lanes. Only the low 16 bits of volume x sample reach the mix, which
// the 16-bit lanes give exactly.
inline void mix_run(int16_t *mix, uint32_t n, const int8_t *samples, uint32_t p, uint32_t step, uint32_t volume)
{
    if (step == 256) {
        const int8_t *from = samples + (p >> 8);
        for (uint32_t j = 0; j < n; ++j)
            mix[j] = mix_add(mix[j], volume, from[j]);
        return;
    }
    uint32_t j = 0;
    // Eight at a time: the eight reads go into a small block that the
    // multiply and the add then take on vector lanes.
    for (; j + 8 <= n; j += 8) {
        int8_t read[8];
        for (uint32_t k = 0; k < 8; ++k)
            read[k] = samples[(p + (j + k) * step) >> 8];
        for (uint32_t k = 0; k < 8; ++k)
            mix[j + k] = mix_add(mix[j + k], volume, read[k]);
    }
    for (; j < n; ++j)
        mix[j] = mix_add(mix[j], volume, samples[(p + j * step) >> 8]);
}

// Walks the positions of a looped frame stretch by stretch and hands each to
// `visit(offset, p, n)`: n samples read at p, p + step, ... into mix[offset..]
// (stops with false when visit answers false). A stretch holds indices below
// loop_end and ends before the 32-bit position would wrap; a position whose
// index has reached loop_end is read once and the loop restarts at
// `restart` + step. The final position goes to *end. The positions are the
// ones the sample-by-sample rule gives, 32-bit wrap-around included.
template <class Visit>
bool walk_loop(uint32_t count, uint32_t position, uint32_t step, uint32_t loop_end, uint32_t restart,
               uint32_t *end, Visit visit)
{
    const uint64_t limit = std::min<uint64_t>(uint64_t(loop_end) << 8, uint64_t(1) << 32);
    uint32_t p = position;
    uint32_t i = 0;
    while (i < count) {
        if ((p >> 8) >= loop_end) {
            if (!visit(i, p, 1))
                return false;
            p = restart + step;
            i += 1;
            continue;
        }
        // Positions p + j x step below the limit stay in the stretch.
        uint64_t n = step == 0 ? uint64_t(count - i) : (limit - p + step - 1) / step;
        if (n > count - i)
            n = count - i;
        if (!visit(i, p, static_cast<uint32_t>(n)))
            return false;
        p = static_cast<uint32_t>(p + n * step);
        i += static_cast<uint32_t>(n);
    }
    *end = p;
    return true;
}

// The position of a frame's last sample, unwrapped: above 2^32 - 1 when the
// 32-bit position would wrap before it. Only called with a nonzero count.
inline uint64_t last_position(uint32_t count, uint32_t position, uint32_t step)
{
    return uint64_t(position) + uint64_t(count - 1) * step;
}

int common_refusal(const int16_t *mix, uint32_t count, const void *source, uint64_t length,
                   const uint32_t *position_out)
{
    return (!position_out || (!source && length > 0) || (!mix && count > 0)) ? -1 : 0;
}

// The codebook entry of the packed sample at a 24.8 position: each block of
// 16 samples has its 16 entries, chosen by the sample's nibble (an even
// sample's the low one).
inline uint32_t packed_index(const uint8_t *blocks, const uint8_t *nibbles, uint32_t position)
{
    const uint32_t byte = nibbles[position >> 9];
    const uint32_t nibble = (position & 0x100) ? (byte >> 4) : (byte & 0x0F);
    return uint32_t{blocks[position >> 12]} * 16 + nibble;
}

} // namespace

int taxi_audio_mix(int16_t *mix, uint32_t count, const int8_t *samples, uint64_t length, uint32_t position,
                   uint32_t step, uint32_t volume, uint32_t *position_out)
{
    if (common_refusal(mix, count, samples, length, position_out) != 0)
        return -1;
    if (count == 0) {
        *position_out = position;
        return 0;
    }
    // Positions only grow within a frame, so the last one read is the largest.
    uint64_t last = last_position(count, position, step);
    if (last > UINT32_MAX || (last >> 8) >= length)
        return -1;

    mix_run(mix, count, samples, position, step, volume);
    *position_out = static_cast<uint32_t>(position + uint64_t(count) * step);
    return 0;
}

int taxi_audio_mix_loop(int16_t *mix, uint32_t count, const int8_t *samples, uint64_t length, uint32_t position,
                        uint32_t step, uint32_t loop_end, uint32_t loop_start, uint32_t volume,
                        uint32_t *position_out)
{
    if (common_refusal(mix, count, samples, length, position_out) != 0)
        return -1;
    // The loop makes positions go back and forth; walk the frame's stretches
    // once without reading to check the largest index of each.
    const uint32_t restart = loop_start << 8; // 32-bit, as the sample-by-sample rule computes it
    uint32_t end;
    const bool in_range = walk_loop(count, position, step, loop_end, restart, &end, [&](uint32_t, uint32_t p, uint32_t n) {
        return ((p + uint64_t(n - 1) * step) >> 8) < length;
    });
    if (!in_range)
        return -1;
    walk_loop(count, position, step, loop_end, restart, &end, [&](uint32_t offset, uint32_t p, uint32_t n) {
        mix_run(mix + offset, n, samples, p, step, volume);
        return true;
    });
    *position_out = end;
    return 0;
}

int8_t taxi_audio_packed_sample(const uint8_t *blocks, const uint8_t *nibbles, const int8_t *codebook,
                                uint32_t position)
{
    return codebook[packed_index(blocks, nibbles, position)];
}

int taxi_audio_mix_packed(int16_t *mix, uint32_t count, const uint8_t *blocks, uint64_t block_count,
                          const uint8_t *nibbles, uint64_t nibble_bytes, const int8_t *codebook,
                          uint64_t codebook_size, uint32_t position, uint32_t step, uint32_t volume,
                          uint32_t *position_out)
{
    if (common_refusal(mix, count, blocks, block_count, position_out) != 0 || (!nibbles && nibble_bytes > 0) ||
        (!codebook && codebook_size > 0))
        return -1;
    if (count == 0) {
        *position_out = position;
        return 0;
    }
    uint64_t last = last_position(count, position, step);
    if (last > UINT32_MAX || (last >> 12) >= block_count || (last >> 9) >= nibble_bytes)
        return -1;
    // Block and nibble bytes are in range for every position now; the
    // codebook entry depends on the data, so each sample's is checked.
    uint32_t p = position;
    for (uint32_t i = 0; i < count; ++i) {
        if (packed_index(blocks, nibbles, p) >= codebook_size)
            return -1;
        p += step;
    }

    p = position;
    for (uint32_t i = 0; i < count; ++i) {
        mix[i] = mix_add(mix[i], volume, taxi_audio_packed_sample(blocks, nibbles, codebook, p));
        p += step;
    }
    *position_out = p;
    return 0;
}

int taxi_audio_convert(const int16_t *mix, int8_t *out, uint32_t count)
{
    if (count == 0)
        return 0;
    if (!mix || !out)
        return -1;
    auto convert_one = [](int16_t v) -> int8_t {
        int32_t s = taxi_asr(v, 6); // floor(v / 64)
        if (s > 127)
            s = 127;
        if (s < -127)
            s = -127;
        return static_cast<int8_t>(s);
    };
    // Eight at a time; the compiler turns the fixed-length body into vector
    // shifts and clamps.
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (uint32_t k = 0; k < 8; ++k)
            out[i + k] = convert_one(mix[i + k]);
    for (; i < count; ++i)
        out[i] = convert_one(mix[i]);
    return 0;
}
