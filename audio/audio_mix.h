#pragma once

#include <cstdint>

// The mixing primitives every voice uses. Positions are unsigned 32-bit 24.8
// fixed-point sample indices (index = position >> 8) and a step is the
// position increment per output sample in the same unit. The mix buffer holds
// 16-bit samples that add with wrap-around.
//
// Each primitive first checks every index the whole call will read against
// the lengths it is given and refuses (-1) with nothing mixed when any is out
// of range; only then does it run its loop without per-sample checks. All of
// them refuse a null position-out pointer, a null source with a nonzero
// length and a null mix buffer with a nonzero count.

// For each of `count` output samples: mix += volume x samples[position >> 8],
// then position += step. The position after the last sample goes to
// *position_out. A frame that would carry the position past 2^32 is refused:
// its 32-bit position would wrap back into the data.
int taxi_audio_mix(int16_t *mix, uint32_t count, const int8_t *samples, uint64_t length, uint32_t position,
                   uint32_t step, uint32_t volume, uint32_t *position_out);

// As taxi_audio_mix, but after each sample the next position is step plus the
// position when its index is below `loop_end`, else plus loop_start x 256. The
// sample at index loop_end is read once per pass, so a loop (loop_start,
// loop_end] plays indices loop_start + 1 .. loop_end with a step of 256.
int taxi_audio_mix_loop(int16_t *mix, uint32_t count, const int8_t *samples, uint64_t length, uint32_t position,
                        uint32_t step, uint32_t loop_end, uint32_t loop_start, uint32_t volume,
                        uint32_t *position_out);

// A codebook-packed source: the sample at position p is
// codebook[blocks[p >> 12] x 16 + nibble], the nibble being byte p >> 9 of
// `nibbles`, its high half when bit 8 of p is set (odd sample). The check
// covers the block index, the nibble byte and the codebook index of every
// sample read.
int taxi_audio_mix_packed(int16_t *mix, uint32_t count, const uint8_t *blocks, uint64_t block_count,
                          const uint8_t *nibbles, uint64_t nibble_bytes, const int8_t *codebook,
                          uint64_t codebook_size, uint32_t position, uint32_t step, uint32_t volume,
                          uint32_t *position_out);

// The packed sample at position p, for a position the caller has checked (a
// mix over it succeeded).
int8_t taxi_audio_packed_sample(const uint8_t *blocks, const uint8_t *nibbles, const int8_t *codebook,
                                uint32_t position);

// 16-bit mix to signed 8-bit output: floor(v / 64) clamped to -127..127 (never
// -128). Null pointers with a nonzero count are refused; a count of 0 does
// nothing.
int taxi_audio_convert(const int16_t *mix, int8_t *out, uint32_t count);
