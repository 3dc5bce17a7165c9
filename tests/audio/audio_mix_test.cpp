#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/audio_mix.h"

namespace {

// Samples whose value is their own index, so that a mix at volume 1 records
// the indices read.
std::vector<int8_t> ramp(size_t n)
{
    std::vector<int8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int8_t>(i);
    return out;
}

} // namespace

TEST(AudioMix, PlainMixAddsVolumeTimesSampleWithSixteenBitWrap)
{
    const std::vector<int8_t> samples = {10, -20, 127, -128};
    std::vector<int16_t> mix = {0, 5, 32000, -32000};
    uint32_t position = 7;
    ASSERT_EQ(taxi_audio_mix(mix.data(), 4, samples.data(), samples.size(), 0, 256, 64, &position), 0);
    // 32000 + 8128 = 40128 wraps to -25408; -32000 - 8192 = -40192 wraps to 25344.
    EXPECT_EQ(mix, (std::vector<int16_t>{640, -1275, -25408, 25344}));
    EXPECT_EQ(position, 4u * 256u);

    // A step of 1.5 samples reads indices 0, 1, 3, 4, 6 from position 0.
    std::vector<int8_t> r = ramp(8);
    std::vector<int16_t> read(5, 0);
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
    EXPECT_EQ(untouched, std::vector<int16_t>(30, 0));
}

TEST(AudioMix, PackedSamplesComeFromTheBlocksCodebookAndNibbles)
{
    // Codebook entry i holds i - 24, so each mixed value names its entry.
    std::vector<int8_t> codebook(48);
    for (int i = 0; i < 48; ++i)
        codebook[i] = static_cast<int8_t>(i - 24);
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
    const std::vector<int16_t> in = {-1, -64, -65, 63, 64, 32767, -32768, 0, -8128, -8129, 8191};
    const std::vector<int8_t> expected = {-1, -1, -2, 0, 1, 127, -127, 0, -127, -127, 127};
    std::vector<int8_t> out(in.size(), 99);
    ASSERT_EQ(taxi_audio_convert(in.data(), out.data(), static_cast<uint32_t>(in.size())), 0);
    EXPECT_EQ(out, expected);

    EXPECT_EQ(taxi_audio_convert(nullptr, out.data(), 1), -1);
    EXPECT_EQ(taxi_audio_convert(in.data(), nullptr, 1), -1);
    EXPECT_EQ(taxi_audio_convert(nullptr, nullptr, 0), 0);
}
