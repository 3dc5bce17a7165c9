#include "tools/assetgen/attract_gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/le.h"
#include "tools/assetgen/drive_art_gen.h"

// The text file holds each of its twelve codes once (the two prompt lines
// and the ten rank words) with a length of 1..127, and ends after them.
TEST(AttractGen, TextRecordsOnceEach)
{
    const std::vector<uint8_t> bytes = attract_gen_text_bytes();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "QRT1", 4), 0);
    EXPECT_EQ(taxi_le_u32(bytes.data() + 4), 12u);
    std::set<uint16_t> codes;
    size_t at = 8;
    for (int r = 0; r < 12; ++r) {
        ASSERT_LE(at + 4, bytes.size());
        const uint16_t code = taxi_le_u16(&bytes[at]), length = taxi_le_u16(&bytes[at + 2]);
        EXPECT_TRUE(code == 30 || code == 31 || (code >= 320 && code <= 329)) << code;
        EXPECT_TRUE(codes.insert(code).second) << code;
        EXPECT_GE(length, 1);
        EXPECT_LE(length, 127);
        at += 4u + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[12]), 11), "PRESS START");
}

// The two fonts have the counts, biases and sizes their loads require; the
// score font's kerning bytes are all zero.
TEST(AttractGen, FontsAndPortraits)
{
    struct row {
        font_gen_font font;
        uint32_t glyphs, variants;
        uint16_t bias_word;
        bool kerned;
    } rows[] = {{attract_gen_prompt_font(), 224, 2, 1, true}, {attract_gen_score_font(), 155, 1, 0xFFFF, false}};
    for (const row &r : rows) {
        const std::vector<uint8_t> m = font_gen_metrics_bytes(r.font);
        ASSERT_EQ(m.size(), 8 + r.glyphs * 18 + r.glyphs * r.glyphs) << r.glyphs;
        EXPECT_EQ(taxi_le_u16(&m[4]), r.glyphs);
        EXPECT_EQ(taxi_le_u16(&m[6]), r.bias_word);
        EXPECT_EQ(r.font.sheet.size(), size_t{32} * 32 * 4 * r.glyphs * r.variants);
        bool zero = true;
        for (size_t k = 8 + r.glyphs * 18; k < m.size(); ++k)
            zero = zero && m[k] == 0;
        EXPECT_EQ(zero, !r.kerned) << r.glyphs;
        for (uint32_t g = 0; g < r.glyphs; ++g)
            EXPECT_LE(r.font.metrics[9 * g], 4);
    }
    for (uint32_t d = 0; d < 4; ++d) {
        const std::vector<uint8_t> p = attract_gen_portrait_bytes(d);
        ASSERT_EQ(p.size(), 1024u);
        EXPECT_EQ(std::memcmp(&p[(2 * 16 + 8) * 4], drive_art_gen_driver_colours[d], 3), 0) << d;
    }
}
