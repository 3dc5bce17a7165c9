/*
 * Checks that a music module is accepted only when its parts fill the given bytes exactly, and
 * that the index built from it answers only for valid orders and sample headers. The intact
 * fixture module is measured against offsets worked out by hand, then altered copies go through
 * the same call and must leave the index zeroed. The index points into the caller's bytes, so the
 * byte vector has to outlive its use. The last test covers the file readers, which must leave the
 * caller's output alone when the file has the wrong size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "audio/music_asset.h"
#include "common/le.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/audio_gen.h"

namespace {

using bytes = std::vector<uint8_t>;

// The generated module: 6 patterns of 8 rows x 4 channels (161 bytes each)
// from offset 262, then one sample whose header sits at 262 + 6 x 161.
constexpr uint64_t kPatternSize = 1 + 8 * 4 * 5;
// The patterns take 6 x 161 = 966 bytes, which puts the sample header at 1,228. After its 15
// header bytes, 181,241 - 1,228 - 15 = 179,998 bytes are left for the sample data.
constexpr uint64_t kSampleOffset = 262 + 6 * kPatternSize;
constexpr uint32_t kSampleLength = 181241 - kSampleOffset - 15;

// Looks at the raw bytes, padding included, so it depends on the index having been
// value-initialised by make_unique. A refused call that left any nonzero byte behind shows up
// here.
bool all_zero(const taxi_music_asset &asset)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&asset);
    for (size_t i = 0; i < sizeof asset; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(MusicAsset, GeneratedModuleIndexesWithItsExactLayout)
{
    bytes module = fixture_asset_bytes("music/original-module.bin");
    ASSERT_EQ(module.size(), 181241u);
    auto index = std::make_unique<taxi_music_asset>();
    ASSERT_EQ(taxi_music_asset_index(index.get(), module.data(), module.size()), 0);
    EXPECT_EQ(index->module, module.data());
    EXPECT_EQ(index->size, 181241u);
    EXPECT_EQ(index->pattern_count, 6);
    EXPECT_EQ(index->sample_count, 1);
    EXPECT_EQ(index->channel_count, 4);
    for (unsigned p = 0; p < 6; ++p) {
        EXPECT_EQ(index->patterns[p].offset, 262 + p * kPatternSize) << p;
        EXPECT_EQ(index->patterns[p].size, kPatternSize) << p;
        EXPECT_EQ(index->patterns[p].rows, 8u) << p;
    }
    EXPECT_EQ(index->samples[0].offset, kSampleOffset);
    EXPECT_EQ(index->samples[0].length, kSampleLength);
    EXPECT_EQ(index->samples[0].size, 15u + kSampleLength);

    // Song starts map to their own patterns; other orders play pattern 0.
    taxi_music_pattern_entry entry{};
    // Order 115 leads to pattern 3, at 262 + 3 x 161 = 745. The order table fills bytes 6 to 261,
    // one byte per order, so 255 is the last order and 256 fails.
    ASSERT_EQ(taxi_music_asset_order(index.get(), 115, &entry), 0);
    EXPECT_EQ(entry.offset, 262 + 3 * kPatternSize);
    ASSERT_EQ(taxi_music_asset_order(index.get(), 0, &entry), 0);
    EXPECT_EQ(entry.offset, 262u);
    EXPECT_EQ(taxi_music_asset_order(index.get(), 256, &entry), -1);

    // A sample is found by the exact address of its header. One byte further on, or an address in
    // another buffer, gives null.
    EXPECT_EQ(taxi_music_asset_sample(index.get(), module.data() + kSampleOffset), &index->samples[0]);
    EXPECT_EQ(taxi_music_asset_sample(index.get(), module.data() + kSampleOffset + 1), nullptr);
    uint8_t elsewhere[16] = {};
    EXPECT_EQ(taxi_music_asset_sample(index.get(), elsewhere), nullptr);
}

TEST(MusicAsset, DamagedModulesAreRefusedWithTheIndexUntouched)
{
    const bytes module = fixture_asset_bytes("music/original-module.bin");
    struct damage_case {
        const char *name;
        std::function<bytes(const bytes &)> damage;
    };
    // Each change breaks the rule that header, patterns and samples end exactly at the last byte.
    // With 255 rows, pattern 0 would take 1 + 255 x 20 = 5,101 bytes and push everything after it
    // along. A length of 0xFFFFFFF8 plus the 15 header bytes would wrap to 7 in 32-bit arithmetic
    // and look tiny.
    const damage_case cases[] = {
        {"one byte short", [](const bytes &b) { return fixture_truncate(b, 1); }},
        {"one byte over", [](const bytes &b) { return fixture_extend(b, 1); }},
        {"last sample runs one byte past the end",
         [](const bytes &b) { return fixture_poke_u32(b, kSampleOffset, kSampleLength + 1); }},
        {"last sample ends one byte early",
         [](const bytes &b) { return fixture_poke_u32(b, kSampleOffset, kSampleLength - 1); }},
        {"sample length near 2^32", [](const bytes &b) { return fixture_poke_u32(b, kSampleOffset, 0xFFFFFFF8u); }},
        {"pattern 0 claiming 255 rows",
         [](const bytes &b) { return fixture_poke_u8(b, 262, 255); }},
        {"a second sample that is not there", [](const bytes &b) { return fixture_poke_u8(b, 3, 2); }},
        {"more patterns than the file holds", [](const bytes &b) { return fixture_poke_u8(b, 0, 255); }},
        {"no room for the header", [](const bytes &b) { return bytes(b.begin(), b.begin() + 261); }},
    };
    for (const damage_case &c : cases) {
        bytes damaged = c.damage(module);
        auto index = std::make_unique<taxi_music_asset>();
        EXPECT_EQ(taxi_music_asset_index(index.get(), damaged.data(), damaged.size()), -1) << c.name;
        EXPECT_TRUE(all_zero(*index)) << c.name;
    }
    auto index = std::make_unique<taxi_music_asset>();
    EXPECT_EQ(taxi_music_asset_index(index.get(), nullptr, 181241), -1);
    EXPECT_EQ(taxi_music_asset_index(nullptr, module.data(), module.size()), -1);

    // Sixteen channels play; seventeen are refused even in a well-formed file.
    for (uint8_t channels : {16, 17}) {
        audio_gen_module wide{};
        wide.channels = channels;
        wide.song_length = 1;
        wide.patterns.push_back({2, {}});
        wide.samples.push_back({std::vector<int8_t>(4, 1), 0, 0, 0, 0, 64});
        bytes wide_bytes = audio_gen_module_bytes(wide);
        auto wide_index = std::make_unique<taxi_music_asset>();
        EXPECT_EQ(taxi_music_asset_index(wide_index.get(), wide_bytes.data(), wide_bytes.size()),
                  channels == 16 ? 0 : -1)
            << int(channels);
    }

    // An order whose pattern number is not below P.
    bytes bad_order = fixture_poke_u8(module, 6 + 40, 6);
    // Indexing accepts a bad order table. Order 40 now names pattern 6 while the numbers run from
    // 0 to 5, and the refusal comes only when that order is looked up.
    ASSERT_EQ(taxi_music_asset_index(index.get(), bad_order.data(), bad_order.size()), 0);
    taxi_music_pattern_entry entry{};
    EXPECT_EQ(taxi_music_asset_order(index.get(), 40, &entry), -1);
}

TEST(MusicAsset, FileReadersTakeExactSizesOnly)
{
    std::string dir = fixture_temp_dir();
    const bytes module = fixture_asset_bytes("music/original-module.bin");
    uint8_t *held = nullptr;
    ASSERT_EQ(taxi_music_asset_read_module(&held, fixture_asset_path("music/original-module.bin").c_str()), 0);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::memcmp(held, module.data(), module.size()), 0);

    // The reads below receive a pointer that already holds a module, and a failed read must not
    // replace it.
    uint8_t *const first = held;
    for (const bytes &damaged : {fixture_truncate(module, 1), fixture_extend(module, 1)}) {
        fixture_write(dir + "/module.bin", damaged);
        EXPECT_EQ(taxi_music_asset_read_module(&held, (dir + "/module.bin").c_str()), -1);
        EXPECT_EQ(held, first) << "the module held stays loaded";
    }
    // The free call takes the address of the pointer so that it can also set it to null.
    taxi_music_asset_free_module(&held);
    EXPECT_EQ(held, nullptr);

    const bytes table = fixture_asset_bytes("music/pitch-table.bin");
    // The table is 768 little-endian entries of two bytes, so the last one starts at byte 1,534.
    ASSERT_EQ(table.size(), 1536u);
    std::vector<uint16_t> pitch(768, 0);
    ASSERT_EQ(taxi_music_asset_read_pitch(pitch.data(), fixture_asset_path("music/pitch-table.bin").c_str()), 0);
    EXPECT_EQ(pitch[0], 16726);
    EXPECT_EQ(pitch[384], 23654); // 16,726 x sqrt(2), rounded: half an octave up
    EXPECT_EQ(pitch[767], taxi_le_u16(table.data() + 1534));
    for (const bytes &damaged : {fixture_truncate(table, 1), fixture_extend(table, 1)}) {
        fixture_write(dir + "/pitch.bin", damaged);
        // The fill value 7 reveals a failed read that had already stored part of the table.
        std::vector<uint16_t> untouched(768, 7);
        EXPECT_EQ(taxi_music_asset_read_pitch(untouched.data(), (dir + "/pitch.bin").c_str()), -1);
        EXPECT_EQ(untouched, std::vector<uint16_t>(768, 7));
    }
}
