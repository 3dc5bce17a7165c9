/*
 * Checks the 512-byte save block in memory: building the defaults, preparing it for writing and
 * accepting an image that was read back. Defaults fill the block and the full ranking from score
 * rows. Prepare clears the frame-event bits and then stores a byte sum, which accept later
 * compares with the image before copying anything. The outputs are filled with a pattern first, so
 * bytes left unwritten, or written by a refused call, show up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "frontend/save/save_block.h"
#include "frontend/save/score_file.h"
#include "tests/support/fixture.h"

namespace {

// Uses the real size of the struct, so comparing with a 512-byte vector also fails if the layout
// grows or shrinks.
std::vector<uint8_t> bytes_of(const taxi_save_block &block)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&block);
    return std::vector<uint8_t>(p, p + sizeof block);
}

taxi_score_ranking generated_rows()
{
    taxi_score_ranking rows{};
    EXPECT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    return rows;
}

taxi_save_block pattern_block(uint8_t fill)
{
    taxi_save_block block;
    std::memset(&block, fill, sizeof block);
    return block;
}

} // namespace

TEST(SaveBlock, DefaultsFromTheGeneratedScoreFileByteForByte)
{
    std::vector<uint8_t> file = fixture_asset_bytes("results/default-scores.qvs");
    // An 8-byte header and 100 rows of 8 bytes. The block's top ten is therefore the 80 bytes from
    // file offset 8.
    ASSERT_EQ(file.size(), 808u);
    taxi_score_ranking rows = generated_rows();

    taxi_save_block block = pattern_block(0xAD);
    taxi_score_ranking ranking;
    std::memset(&ranking, 0xAD, sizeof ranking);
    ASSERT_EQ(taxi_save_block_defaults(&block, &ranking, &rows), 0);

    // Bytes not set below must be written as zero, since the block started out as 0xAD throughout.
    std::vector<uint8_t> expected(512, 0);
    expected[1] = 32;
    expected[2] = 64;
    expected[3] = 0x44;
    expected[5] = 50;
    std::memcpy(&expected[424], &file[8], 80);
    expected[504] = 2;
    // 32 + 64 + 68 + 50 and the generated top ten's bytes; the version byte is not summed.
    expected[508] = 0x8F;
    // 0x138F = 5,007: the settings add 214 and the ten rows 4,793.
    expected[509] = 0x13;
    EXPECT_EQ(bytes_of(block), expected);
    EXPECT_EQ(taxi_save_block_checksum(&block), 5007u);
    EXPECT_EQ(taxi_save_block_checksum_valid(&block), 1);

    // The whole ranking equals the file's 800 bytes: the generated fixed rows
    // are the built-in ones.
    EXPECT_EQ(std::memcmp(&ranking, &file[8], 800), 0);
    const uint8_t row10[8] = {'R', 'U', 'X', 0, 0, 0x00, 0xC4, 0x09}; // 5,000 << 7
    const uint8_t row99[8] = {'R', 'U', 'X', 0, 0, 0x80, 0x34, 0x00}; // 105 << 7
    EXPECT_EQ(std::memcmp(&ranking.rows[10], row10, 8), 0);
    EXPECT_EQ(std::memcmp(&ranking.rows[99], row99, 8), 0);

    // The input may be the output ranking itself.
    taxi_save_block again;
    // Here the rows are source and destination at once, so they must come through unchanged.
    ASSERT_EQ(taxi_save_block_defaults(&again, &rows, &rows), 0);
    EXPECT_EQ(bytes_of(again), expected);
    EXPECT_EQ(std::memcmp(&rows, &file[8], 800), 0);
}

TEST(SaveBlock, PrepareClearsFrameEventBitsAndSumsOnlyBytesBeforeTheVersion)
{
    taxi_save_block block{};
    block.settings.flags = 0xFF;
    block.profiles[1].initials[0] = 'Q';
    block.version = 0xEE; // bytes 504..507 are not summed
    block.reserved[2] = 0xEE;
    ASSERT_EQ(taxi_save_block_prepare(&block), 0);
    // 0xFF without bits 3 and 4 is 0xE7. The sum uses this cleared value, so clearing has to come
    // before summing.
    EXPECT_EQ(block.settings.flags, 0xE7);
    EXPECT_EQ(taxi_le_u32(block.checksum), 0xE7u + 'Q');
    EXPECT_EQ(taxi_save_block_checksum_valid(&block), 1);
    // Flipping one bit moves the byte sum by one, and the ranking lies inside the summed range.
    block.ranking[9].value[2] ^= 1;
    EXPECT_EQ(taxi_save_block_checksum_valid(&block), 0);
    EXPECT_EQ(taxi_save_block_prepare(nullptr), -1);
    EXPECT_EQ(taxi_save_block_checksum_valid(nullptr), 0);
}

TEST(SaveBlock, AcceptReadTakesOnlyImagesWithANonZeroMatchingSum)
{
    taxi_score_ranking rows = generated_rows();
    taxi_save_block good;
    taxi_score_ranking scratch;
    ASSERT_EQ(taxi_save_block_defaults(&good, &scratch, &rows), 0);
    good.settings.flags = 0x23; // transient bit, layout 1, rule mode 1
    good.version = 9;           // never checked
    std::memcpy(good.ranking[0].initials, "NEW", 3);
    // Brings the stored sum up to date with the edits above; otherwise the image would be refused.
    taxi_save_block_prepare(&good);
    std::vector<uint8_t> image = bytes_of(good);

    struct bad_case {
        const char *name;
        std::vector<uint8_t> image;
    };
    // An all-zero image agrees with its own stored sum, so it takes the separate non-zero rule to
    // refuse it.
    const std::vector<bad_case> bad = {
        {"all zero, stored sum 0 matches", std::vector<uint8_t>(512, 0)},
        {"checksum one too high", fixture_poke_u32(image, 508, taxi_le_u32(&image[508]) + 1)},
        {"a summed byte changed", fixture_poke_u8(image, 100, static_cast<uint8_t>(image[100] + 1))},
    };
    for (const bad_case &c : bad) {
        taxi_save_block block = pattern_block(0x5A);
        taxi_score_ranking ranking;
        std::memset(&ranking, 0x5A, sizeof ranking);
        EXPECT_EQ(taxi_save_block_accept_read(&block, &ranking, c.image.data()), -1) << c.name;
        EXPECT_EQ(bytes_of(block), bytes_of(pattern_block(0x5A))) << c.name;
        EXPECT_EQ(ranking.rows[0].initials[0], 0x5A) << c.name;
    }

    taxi_save_block block = pattern_block(0x5A);
    taxi_score_ranking ranking;
    std::memset(&ranking, 0x5A, sizeof ranking);
    ASSERT_EQ(taxi_save_block_accept_read(&block, &ranking, image.data()), 0);
    std::vector<uint8_t> expected = image;
    // The stored sum is not recomputed: it still counts bit 0 and is one higher than the loaded
    // bytes add up to, until the block is prepared again.
    expected[0] = 0x22; // only bit 0 cleared
    EXPECT_EQ(bytes_of(block), expected);
    EXPECT_EQ(std::memcmp(ranking.rows, &image[424], 80), 0);
    EXPECT_EQ(ranking.rows[10].initials[0], 0x5A); // rows 10..99 are not the block's
}
