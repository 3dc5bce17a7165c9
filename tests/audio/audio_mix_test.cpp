/*
 * Checks the sample mixing and conversion primitives against values worked out by hand and, for
 * the looped mix, against a slow model that takes one sample at a time. Positions and steps are
 * fixed point with 8 fraction bits, so position >> 8 is the sample index and a step of 256 moves
 * on by one sample. A mixing call returns 0 and hands back the position for the next frame, or
 * returns -1 and leaves the mix buffer and the position output as they were. Many tests therefore
 * fill both with marker values before the call and compare them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/audio_mix.h"

namespace {

// Samples whose value is their own index, so that a mix at volume 1 records
// the indices read.
std::vector<int8_t> ramp(size_t n)
{
    // The lengths asked for in this file are at most 64, so each index fits an int8_t. From 129
    // samples on, the values would turn negative and no longer name their index.
    std::vector<int8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int8_t>(i);
    return out;
}

// The looped mix sample by sample, as the rule reads: every index checked
// first, then each sample mixed and the next position taken.
int reference_mix_loop(int16_t *mix, uint32_t count, const int8_t *samples, uint64_t length, uint32_t position,
                       uint32_t step, uint32_t loop_end, uint32_t loop_start, uint32_t volume, uint32_t *out)
{
    // The shift is done in 32 bits and may lose the top bits on purpose: a loop start of 0x1000001
    // becomes 0x100, which is index 1. The real mix has to wrap in the same way.
    const uint32_t restart = loop_start << 8;
    uint32_t p = position;
    for (uint32_t i = 0; i < count; ++i) {
        // This first pass walks the positions without touching the mix, so a bad index late in the
        // frame still leaves the whole buffer unchanged.
        if ((p >> 8) >= length)
            return -1;
        // The step is added after the restart as well, so a wrap with step 256 lands one sample
        // after the loop start. With end 10 and start 0 the indices run 9, 10, 1, 2.
        p = ((p >> 8) < loop_end ? p : restart) + step;
    }
    p = position;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = p >> 8;
        // The sum is formed in unsigned arithmetic, where overflow is defined, and then cut to 16
        // bits. A negative sample converts modulo 2^32, which keeps the low 16 bits right: 5 + 64
        // x -20 still ends as -1275.
        mix[i] = static_cast<int16_t>(static_cast<uint16_t>(uint32_t(uint16_t(mix[i])) + volume * uint32_t(samples[index])));
        // This must stay the same rule as in the checking pass above, or indices would be read
        // that were never checked.
        p = (index < loop_end ? p : restart) + step;
    }
    *out = p;
    return 0;
}

// A small deterministic generator for the cases below.
uint32_t next_random(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    // The low bits of a generator that works modulo 2^32 repeat with short periods, so the lowest
    // 8 are dropped and 24-bit values remain. Callers take small remainders, which would otherwise
    // show those periods.
    return *state >> 8;
}

} // namespace

TEST(AudioMix, PlainMixAddsVolumeTimesSampleWithSixteenBitWrap)
{
    const std::vector<int8_t> samples = {10, -20, 127, -128};
    std::vector<int16_t> mix = {0, 5, 32000, -32000};
    // The 7 is a marker: it must be replaced by the end position, not added to.
    uint32_t position = 7;
    ASSERT_EQ(taxi_audio_mix(mix.data(), 4, samples.data(), samples.size(), 0, 256, 64, &position), 0);
    // 32000 + 8128 = 40128 wraps to -25408; -32000 - 8192 = -40192 wraps to 25344.
    EXPECT_EQ(mix, (std::vector<int16_t>{640, -1275, -25408, 25344}));
    // The position handed back is that of the next sample to read, one step past the last one
    // mixed, so that frames can be chained.
    EXPECT_EQ(position, 4u * 256u);

    // A step of 1.5 samples reads indices 0, 1, 3, 4, 6 from position 0.
    std::vector<int8_t> r = ramp(8);
    std::vector<int16_t> read(5, 0);
    // The positions are 0, 384, 768, 1152 and 1536; shifted right by 8 they give the indices in
    // the expected list, with the fraction dropped and no blending of neighbours.
    ASSERT_EQ(taxi_audio_mix(read.data(), 5, r.data(), r.size(), 0, 384, 1, &position), 0);
    EXPECT_EQ(read, (std::vector<int16_t>{0, 1, 3, 4, 6}));
    EXPECT_EQ(position, 5u * 384u);
}

TEST(AudioMix, EveryIndexOfTheFrameIsCheckedBeforeAnythingIsMixed)
{
    std::vector<int8_t> r = ramp(10);
    struct range_case {
        const char *name;
        uint32_t count, position, step;
        int expected;
    };
    const range_case cases[] = {
        {"last index 9", 10, 0, 256, 0},
        {"last index 10", 11, 0, 256, -1},
        {"step 300, last index (8 x 300) >> 8 = 9", 9, 0, 300, 0},
        {"step 300, last index (9 x 300) >> 8 = 10", 10, 0, 300, -1},
        {"start at the end", 1, 10 * 256, 256, -1},
        {"position would wrap past 2^32", 2, 0xFFFFFF00u, 256, -1},
    };
    // In the last case the first index is 0xFFFFFF, far past the 10 samples, while the second
    // position wraps to 0. A check of the last index alone would let that frame through.
    for (const range_case &c : cases) {
        std::vector<int16_t> mix(16, 3);
        uint32_t position = 77;
        EXPECT_EQ(taxi_audio_mix(mix.data(), c.count, r.data(), r.size(), c.position, c.step, 1, &position),
                  c.expected)
            << c.name;
        if (c.expected != 0) {
            EXPECT_EQ(mix, std::vector<int16_t>(16, 3)) << c.name;
            EXPECT_EQ(position, 77u) << c.name;
        }
    }

    int16_t mix[2] = {0, 0};
    uint32_t position = 0;
    EXPECT_EQ(taxi_audio_mix(mix, 1, r.data(), r.size(), 0, 256, 1, nullptr), -1);
    EXPECT_EQ(taxi_audio_mix(mix, 1, nullptr, 10, 0, 256, 1, &position), -1);
    EXPECT_EQ(taxi_audio_mix(nullptr, 1, r.data(), r.size(), 0, 256, 1, &position), -1);
    // With a count of 0 no sample is read, so missing buffers and a length of 0 are accepted and
    // the start position comes back unchanged.
    EXPECT_EQ(taxi_audio_mix(nullptr, 0, nullptr, 0, 99, 256, 1, &position), 0);
    EXPECT_EQ(position, 99u);
}

TEST(AudioMix, LoopReadsItsEndOnceAndResumesAfterItsStart)
{
    std::vector<int8_t> r = ramp(11);
    std::vector<int16_t> mix(30, 0);
    uint32_t position = 0;
    ASSERT_EQ(taxi_audio_mix_loop(mix.data(), 30, r.data(), r.size(), 0, 256, 10, 0, 1, &position), 0);
    std::vector<int16_t> expected;
    for (int i = 0; i <= 10; ++i)
        expected.push_back(static_cast<int16_t>(i));
    // The second and third rounds begin at index 1, because the step is added to the restart
    // position before the next read.
    for (int i = 1; i <= 10; ++i)
        expected.push_back(static_cast<int16_t>(i));
    for (int i = 1; i <= 9; ++i)
        expected.push_back(static_cast<int16_t>(i));
    EXPECT_EQ(mix, expected);
    EXPECT_EQ(position, 10u * 256u); // after index 9, below the loop end

    // Index 10 is read at the loop's end: ten samples are one too few.
    std::vector<int16_t> untouched(30, 0);
    EXPECT_EQ(taxi_audio_mix_loop(untouched.data(), 30, r.data(), 10, 0, 256, 10, 0, 1, &position), -1);
    EXPECT_EQ(untouched, std::vector<int16_t>(30, 0));
    // A loop start beyond the data is caught when the first pass wraps.
    EXPECT_EQ(taxi_audio_mix_loop(untouched.data(), 12, r.data(), r.size(), 0, 256, 5, 20, 1, &position), -1);
    // That frame reads indices 0 to 5 and would then go to 20 + 1 = 21, past the 11 samples. Its
    // first six reads are in range, yet none of them may reach the buffer.
    EXPECT_EQ(untouched, std::vector<int16_t>(30, 0));
}

TEST(AudioMix, PackedSamplesComeFromTheBlocksCodebookAndNibbles)
{
    // Codebook entry i holds i - 24, so each mixed value names its entry.
    std::vector<int8_t> codebook(48);
    for (int i = 0; i < 48; ++i)
        codebook[i] = static_cast<int8_t>(i - 24);
    // One block number covers 16 samples and selects 16 codebook entries: samples 0 to 15 use
    // entries 0 to 15, samples 16 to 31 use entries 32 to 47.
    const std::vector<uint8_t> blocks = {0, 2};
    // Sample j has nibble (5j) % 16: even samples in the low nibble.
    std::vector<uint8_t> nibbles(16, 0);
    for (int j = 0; j < 32; ++j)
        nibbles[j / 2] |= static_cast<uint8_t>(j % 2 ? ((5 * j) % 16) << 4 : (5 * j) % 16);

    std::vector<int16_t> mix(32, 0);
    uint32_t position = 0;
    ASSERT_EQ(taxi_audio_mix_packed(mix.data(), 32, blocks.data(), blocks.size(), nibbles.data(), nibbles.size(),
                                    codebook.data(), codebook.size(), 0, 256, 2, &position),
              0);
    // Sample 18, for example, has nibble 90 % 16 = 10 in block 2, so entry 42 with value 18, and
    // volume 2 makes it 36.
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(mix[j], 2 * (blocks[j / 16] * 16 + (5 * j) % 16 - 24)) << "sample " << j;
    EXPECT_EQ(position, 32u * 256u);
    EXPECT_EQ(taxi_audio_packed_sample(blocks.data(), nibbles.data(), codebook.data(), 17 * 256),
              2 * 16 + (5 * 17) % 16 - 24);

    struct refusal {
        const char *name;
        uint64_t block_count, nibble_bytes, codebook_size;
        uint32_t count;
    };
    // One block ends at sample 15, so a count of 17 needs a second one. Eight nibble bytes hold 16
    // samples, so sample 16 needs a ninth byte. In the last case sample 18 already asks for entry
    // 42.
    const refusal cases[] = {
        {"block index past the table", 1, 16, 48, 17},
        {"nibble byte past the data", 2, 8, 48, 17},
        // Block 2 reaches entries 32..47; a 40-entry codebook stops at 39.
        {"codebook entry past the codebook", 2, 16, 40, 32},
    };
    for (const refusal &c : cases) {
        std::vector<int16_t> untouched(32, 5);
        uint32_t out = 123;
        EXPECT_EQ(taxi_audio_mix_packed(untouched.data(), c.count, blocks.data(), c.block_count, nibbles.data(),
                                        c.nibble_bytes, codebook.data(), c.codebook_size, 0, 256, 1, &out),
                  -1)
            << c.name;
        EXPECT_EQ(untouched, std::vector<int16_t>(32, 5)) << c.name;
        EXPECT_EQ(out, 123u) << c.name;
    }
}

TEST(AudioMix, ConvertFloorsBySixtyFourAndClampsToPlusMinus127)
{
    // Flooring shows on the negative values: -65 / 64 becomes -2, where truncation would give -1.
    // The clamp is symmetric, so -8129, which floors to -128, comes out as -127.
    const std::vector<int16_t> in = {-1, -64, -65, 63, 64, 32767, -32768, 0, -8128, -8129, 8191};
    const std::vector<int8_t> expected = {-1, -1, -2, 0, 1, 127, -127, 0, -127, -127, 127};
    // No expected value is 99, so an entry that was left unwritten would fail the comparison.
    std::vector<int8_t> out(in.size(), 99);
    ASSERT_EQ(taxi_audio_convert(in.data(), out.data(), static_cast<uint32_t>(in.size())), 0);
    EXPECT_EQ(out, expected);

    EXPECT_EQ(taxi_audio_convert(nullptr, out.data(), 1), -1);
    EXPECT_EQ(taxi_audio_convert(in.data(), nullptr, 1), -1);
    EXPECT_EQ(taxi_audio_convert(nullptr, nullptr, 0), 0);
}

TEST(AudioMix, EveryPrimitiveRefusesMissingBuffers)
{
    // The data is large enough for the 8 samples asked for, so the missing pointer is the sole
    // reason for a refusal.
    const std::vector<int8_t> samples = ramp(64);
    const std::vector<uint8_t> blocks(4, 0);
    const std::vector<uint8_t> nibbles(32, 0);
    const std::vector<int8_t> codebook(16, 1);
    struct pointers {
        const char *name;
        bool mix, source, nibbles, codebook, position;
    };
    // Each case leaves out one pointer while its length or count stays
    // nonzero.
    const pointers cases[] = {
        {"no position out", true, true, true, true, false},
        {"no mix buffer", false, true, true, true, true},
        {"no samples or blocks", true, false, true, true, true},
        {"no nibbles", true, true, false, true, true},
        {"no codebook", true, true, true, false, true},
    };
    for (const pointers &c : cases) {
        std::vector<int16_t> mix(8, 3);
        uint32_t out = 55;
        int16_t *m = c.mix ? mix.data() : nullptr;
        uint32_t *o = c.position ? &out : nullptr;
        // The plain and looped mixes take neither nibbles nor a codebook; in those two cases
        // nothing would be missing for them and they would succeed.
        if (c.nibbles && c.codebook) {
            const int8_t *src = c.source ? samples.data() : nullptr;
            EXPECT_EQ(taxi_audio_mix(m, 8, src, samples.size(), 0, 256, 1, o), -1) << "plain, " << c.name;
            EXPECT_EQ(taxi_audio_mix_loop(m, 8, src, samples.size(), 0, 256, 4, 0, 1, o), -1)
                << "loop, " << c.name;
        }
        EXPECT_EQ(taxi_audio_mix_packed(m, 8, c.source ? blocks.data() : nullptr, blocks.size(),
                                        c.nibbles ? nibbles.data() : nullptr, nibbles.size(),
                                        c.codebook ? codebook.data() : nullptr, codebook.size(), 0, 256, 1, o),
                  -1)
            << "packed, " << c.name;
        EXPECT_EQ(mix, std::vector<int16_t>(8, 3)) << c.name;
        EXPECT_EQ(out, 55u) << c.name;
    }
}

// The looped mix, which walks its frame stretch by stretch, reads the same
// samples and ends at the same position as the sample-by-sample rule,
// including the 32-bit wrap of positions and of the restart, steps of 0,
// frames that start past the loop end and loops of one sample.
TEST(AudioMix, LoopMixMatchesTheSampleBySampleRule)
{
    struct loop_case {
        const char *name;
        uint32_t position, step, loop_end, loop_start, length, count;
    };
    // Two rows worth tracing: with step 0 on the loop end, index 10 is read once and index 4 for
    // the rest of the frame. With the loop end at 0x1000001, above the largest possible index
    // 0xFFFFFF, the restart is never taken; the position runs through 0xFFFFFF and wraps to 0 by
    // itself.
    const loop_case cases[] = {
        {"whole samples", 0, 256, 10, 0, 300, 352},
        {"a fractional step", 77, 300, 2000, 0, 2100, 352},
        {"starts past the loop end", 5000u << 8, 256, 10, 3, 6000, 50},
        {"a step of 0 inside the loop", 1000, 0, 10, 0, 20, 352},
        {"a step of 0 on the loop end", 10u << 8, 0, 10, 4, 20, 40},
        {"a loop of one sample", 0, 256, 1, 0, 4, 100},
        {"steps longer than the loop", 0, 70000, 2000, 100, 2400, 352},
        {"the restart wraps past 32 bits", 0, 256, 40, 0x1000001, 100, 120},
        {"a loop end past every index wraps the position", 0xFFFFFF00u - 256 * 5, 256, 0x1000001, 0, 1u << 24,
         20},
        {"an index past the data refuses", 0, 256, 500, 0, 400, 352},
        {"the end read past the data refuses", 0, 256, 10, 0, 10, 352},
    };
    // The array holds 2^24 samples, one for each index a 32-bit position can express. The cases
    // pass smaller lengths to provoke refusals.
    std::vector<int8_t> samples(1u << 24);
    uint32_t seed = 7;
    for (int8_t &v : samples)
        v = static_cast<int8_t>(next_random(&seed));
    auto compare = [&](const char *name, uint32_t position, uint32_t step, uint32_t loop_end, uint32_t loop_start,
                       uint32_t length, uint32_t count, uint32_t volume) {
        // The extra entry past the frame would reveal a write beyond count, and it keeps the
        // buffer non-empty when a random count is 0.
        std::vector<int16_t> mix(count + 1), expected;
        for (int16_t &m : mix)
            m = static_cast<int16_t>(next_random(&seed));
        // Mixing adds to what is there, so both versions must start from the same random contents.
        expected = mix;
        // Both start at the same marker, so the comparison also holds when both calls refuse and
        // leave it alone.
        uint32_t got_end = 1, expected_end = 1;
        const int got = taxi_audio_mix_loop(mix.data(), count, samples.data(), length, position, step, loop_end,
                                            loop_start, volume, &got_end);
        const int want = reference_mix_loop(expected.data(), count, samples.data(), length, position, step,
                                            loop_end, loop_start, volume, &expected_end);
        EXPECT_EQ(got, want) << name;
        EXPECT_EQ(got_end, expected_end) << name;
        EXPECT_EQ(mix, expected) << name;
    };
    for (const loop_case &c : cases)
        compare(c.name, c.position, c.step, c.loop_end, c.loop_start, c.length, c.count, 45);
    for (int i = 0; i < 300; ++i) {
        const uint32_t loop_end = 1 + next_random(&seed) % 3000;
        const uint32_t loop_start = next_random(&seed) % (loop_end + 1);
        const uint32_t step = next_random(&seed) % 1100;
        // The start may lie up to 8 samples past the loop end, so some frames restart after their
        // very first read.
        const uint32_t position = next_random(&seed) % ((loop_end + 8) << 8);
        // Lengths run from loop_end to loop_end + 7. A length equal to loop_end makes a frame fail
        // once it reads the end sample, so accepted and refused frames both occur.
        const uint32_t length = loop_end + next_random(&seed) % 8;
        const uint32_t count = next_random(&seed) % 700;
        compare("random", position, step, loop_end, loop_start, length, count, next_random(&seed) % 300);
    }
}
