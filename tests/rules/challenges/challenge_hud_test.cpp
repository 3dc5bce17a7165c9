#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/challenges/challenge_hud.h"
#include "tests/support/fixture.h"

// The challenge HUD's clock and count plans, their glyph positions, and the
// composition of glyphs, label and indicator into the RGBA layer.

namespace {

std::vector<uint8_t> positions()
{
    // Seconds tens, seconds units, mark, hundredths tens, hundredths units.
    const int32_t r[5][3] = {{10, 20, 1}, {30, 21, 2}, {50, 22, 3}, {70, 23, 4}, {90, 24, 5}};
    std::vector<uint8_t> out;
    for (const auto &rec : r)
        for (int32_t v : rec)
            for (int k = 0; k < 4; ++k)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return out;
}

// A font whose glyph g is a solid 8 x 8 (or full-cell) square of red g + 1.
struct test_font {
    std::vector<uint8_t> metrics, sheet, kerning;
    taxi_hud_font font{};
    test_font(uint32_t count, uint32_t cell, uint32_t variants, int16_t size8)
    {
        for (uint32_t g = 0; g < count; ++g) {
            const int16_t words[9] = {size8, size8, 0, 0, 0, 0, 0, 0, 0};
            for (int16_t w : words) {
                metrics.push_back(static_cast<uint8_t>(w));
                metrics.push_back(static_cast<uint8_t>(w >> 8));
            }
        }
        for (uint32_t v = 0; v < variants; ++v)
            for (uint32_t g = 0; g < count; ++g)
                for (uint32_t p = 0; p < cell * cell; ++p) {
                    const bool in = p / cell < uint32_t(size8 * 8) && p % cell < uint32_t(size8 * 8);
                    const uint8_t px[4] = {static_cast<uint8_t>(g + 1), static_cast<uint8_t>(v), 0,
                                           static_cast<uint8_t>(in ? 255 : 0)};
                    sheet.insert(sheet.end(), px, px + 4);
                }
        kerning.assign(size_t{count} * count, 1);
        font = {count, cell, variants, metrics.data(), sheet.data(), kerning.data(), 1};
    }
};

uint8_t red_at(const std::vector<uint8_t> &layer, int x, int y) { return layer[4 * (y * 240 + x)]; }

TEST(ChallengeHud, ClockPlanTexts)
{
    const struct {
        int32_t ticks;
        const char *text;
        uint8_t glyphs[5];
    } cases[] = {
        {1200, "00'20\"00", {16, 16, 2, 16, 18}},
        {599, "00'09\"98", {24, 25, 2, 25, 16}},
        {0, "00'00\"00", {16, 16, 2, 16, 16}},
        {-5, "00'00\"00", {16, 16, 2, 16, 16}},
        {3661, "01'01\"01", {17, 16, 2, 17, 16}},
    };
    for (const auto &c : cases) {
        taxi_challenge_clock_plan p{};
        ASSERT_EQ(taxi_challenge_flag_hud_plan(&p, c.ticks, 160, 0x20), 0);
        EXPECT_EQ(std::string(p.text, 8), c.text) << c.ticks;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(p.glyphs[i].glyph, c.glyphs[i]) << c.ticks << " entry " << i;
        EXPECT_EQ(p.indicator_row, 137);
        EXPECT_EQ(p.indicator_frame, 2);
    }
    taxi_challenge_clock_plan p{};
    ASSERT_EQ(taxi_challenge_flag_hud_plan(&p, 100, 160, 0), 0);
    EXPECT_EQ(p.indicator_frame, 1);
    EXPECT_EQ(p.glyphs[0].key, 0x087EC15Cu);
    EXPECT_EQ(p.glyphs[4].key, 0x087EC12Cu);
    EXPECT_EQ(p.glyphs[0].affine, 1);
    EXPECT_EQ(p.glyphs[2].affine, 0);
    const std::vector<uint8_t> pos = positions();
    ASSERT_EQ(taxi_challenge_flag_hud_positions(&p, pos.data(), pos.size()), 0);
    // Entry 1 takes the 5th record, entry 5 the 1st.
    EXPECT_EQ(p.glyphs[0].x, 90);
    EXPECT_EQ(p.glyphs[0].third, 5);
    EXPECT_EQ(p.glyphs[4].x, 10);
    EXPECT_EQ(p.glyphs[4].y, 20);
    EXPECT_EQ(taxi_challenge_flag_hud_positions(&p, pos.data(), 59), -1);
}

TEST(ChallengeHud, CountPlans)
{
    const std::vector<uint8_t> pos = positions();
    const struct {
        const char *name;
        bool drift;
        int32_t count;
        std::vector<std::pair<int, int>> glyphs; // glyph, x
    } cases[] = {
        {"ball 5", false, 5, {{21, 176}, {15, 192}, {18, 208}, {16, 224}}},
        {"ball 12", false, 12, {{17, 160}, {18, 176}, {15, 192}, {18, 208}, {16, 224}}},
        {"drift 14", true, 14, {{17, 160}, {20, 176}, {15, 192}, {17, 208}, {21, 224}}},
        // The spin count can pass 99; it shows as 99.
        {"drift 150", true, 150, {{25, 160}, {25, 176}, {15, 192}, {17, 208}, {21, 224}}},
    };
    for (const auto &c : cases) {
        taxi_challenge_count_plan p{};
        const int result = c.drift ? taxi_challenge_drift_hud_plan(&p, 600, c.count, 240, 160, 0, 0, pos.data(), 60)
                                   : taxi_challenge_ball_hud_plan(&p, 600, c.count, 240, 160, 0, 1, pos.data(), 60);
        ASSERT_EQ(result, 0) << c.name;
        ASSERT_EQ(p.extra_count, c.glyphs.size()) << c.name;
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            EXPECT_EQ(p.extra[i].glyph, c.glyphs[i].first) << c.name << " " << i;
            EXPECT_EQ(p.extra[i].x, c.glyphs[i].second) << c.name << " " << i;
            EXPECT_EQ(p.extra[i].y, 20) << c.name;
        }
        EXPECT_EQ(p.label_code, c.drift ? 616u : 615u) << c.name;
        EXPECT_EQ(p.label_right, 238);
        EXPECT_EQ(p.label_top, 38);
        EXPECT_EQ(p.label_variant, c.drift ? 2 : 1);
        EXPECT_EQ(p.label_scale, 256);
    }
    taxi_challenge_count_plan p{};
    EXPECT_EQ(taxi_challenge_ball_hud_plan(&p, 600, 1, 240, 160, 0, 0, pos.data(), 61), -1);
}

TEST(ChallengeHud, ClockAndCountPixels)
{
    test_font f(26, 16, 2, 1); // 8 x 8 glyphs
    const std::vector<uint8_t> pos = positions();
    taxi_challenge_count_plan p{};
    ASSERT_EQ(taxi_challenge_ball_hud_plan(&p, 599, 5, 240, 160, 0, 0, pos.data(), 60), 0);
    // Two glyphs overlapping: the mark over the seconds units' place; the
    // units (entry 4) are drawn after the mark (entry 3), so the mark keeps it.
    p.clock.glyphs[3].x = 52;
    std::vector<uint8_t> layer(240 * 160 * 4, 0xEE);
    ASSERT_EQ(taxi_challenge_ball_hud_pixels(layer.data(), &p, &f.font), 0);
    EXPECT_EQ(red_at(layer, 51, 23), 2 + 1);      // the mark at (50, 22), 8 x 8
    EXPECT_EQ(red_at(layer, 58, 23), 25 + 1);     // the units beyond the mark's right edge
    EXPECT_EQ(red_at(layer, 10, 20), 16 + 1);     // seconds tens "0"
    // Hundredths (affine, half size) centred on (70, 23): 4 x 4 from (68, 21).
    EXPECT_EQ(red_at(layer, 68, 21), 25 + 1);
    EXPECT_EQ(red_at(layer, 71, 24), 25 + 1);
    EXPECT_EQ(layer[4 * (20 * 240 + 67) + 3], 0);
    EXPECT_EQ(layer[4 * (25 * 240 + 70) + 3], 0);
    EXPECT_EQ(red_at(layer, 176, 20), 21 + 1);    // count "5"
    EXPECT_EQ(red_at(layer, 224, 27), 16 + 1);    // target units "0"
    EXPECT_EQ(layer[4 * (100 * 240 + 100) + 3], 0); // cleared

    p.extra[2].glyph = 26;
    EXPECT_EQ(taxi_challenge_ball_hud_pixels(layer.data(), &p, &f.font), -1);
    test_font wrong(25, 16, 1, 1);
    EXPECT_EQ(taxi_challenge_flag_hud_pixels(layer.data(), &p.clock, &wrong.font), -1);
}

TEST(ChallengeHud, LabelAndIndicator)
{
    test_font f(96, 32, 3, 2); // 16 x 16 glyphs in 32-pixel cells
    const std::vector<uint8_t> pos = positions();
    taxi_challenge_count_plan p{};
    ASSERT_EQ(taxi_challenge_drift_hud_plan(&p, 600, 3, 240, 160, 0, 0, pos.data(), 60), 0);
    std::vector<uint8_t> layer(240 * 160 * 4, 0);
    // "AB": each glyph advances 16 pixels minus (kerning 1 - bias 1) = 16, the
    // last one 16 - (16 - 1) = 1 (the metric words 5 and 7 are 0); 17 in all.
    ASSERT_EQ(taxi_challenge_ball_label_pixels(layer.data(), &p, &f.font, "AB"), 0);
    EXPECT_EQ(red_at(layer, 238 - 17, 38), 'A' - 32 + 1);
    EXPECT_EQ(red_at(layer, 238 - 1, 38), 'B' - 32 + 1);
    EXPECT_EQ(layer[4 * (38 * 240 + 238 - 18) + 3], 0);
    EXPECT_EQ(layer[4 * (38 * 240 + 221) + 1], 2); // variant 2
    const std::vector<uint8_t> before = layer;
    EXPECT_EQ(taxi_challenge_ball_label_pixels(layer.data(), &p, &f.font, "A\tB"), -1);
    EXPECT_EQ(taxi_challenge_ball_label_pixels(layer.data(), &p, &f.font, "\x80"), -1); // glyph 96: beyond the font
    EXPECT_EQ(layer, before);
    EXPECT_EQ(taxi_challenge_ball_label_pixels(layer.data(), &p, &f.font, ""), 0);
    f.font.kerning = nullptr;
    EXPECT_EQ(taxi_challenge_ball_label_pixels(layer.data(), &p, &f.font, "A"), -1);

    // The generated indicator: frame 2 from row 150 draws only ten rows.
    const std::vector<uint8_t> indicator = fixture_asset_bytes("challenge-flag/flag-indicator.indices");
    uint16_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint16_t>(i & 31);
    taxi_challenge_clock_plan c{};
    ASSERT_EQ(taxi_challenge_flag_hud_plan(&c, 10, 173, 0x20), 0);
    EXPECT_EQ(c.indicator_row, 150);
    std::vector<uint8_t> l2(240 * 160 * 4, 0);
    ASSERT_EQ(taxi_challenge_flag_indicator_pixels(l2.data(), &c, indicator.data(), indicator.size(), palette), 0);
    int rows = 0;
    for (int y = 0; y < 160; ++y)
        rows += l2[4 * (y * 240 + 4) + 3] == 255;
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(l2[4 * (150 * 240 + 3) + 3], 0);
    EXPECT_EQ(l2[4 * (150 * 240 + 24) + 3], 0);
    EXPECT_EQ(l2[4 * (150 * 240 + 4)], (indicator[960] & 31) * 255 / 31);
    EXPECT_EQ(taxi_challenge_flag_indicator_pixels(l2.data(), &c, indicator.data(), 1439, palette), -1);
    c.indicator_frame = 0;
    EXPECT_EQ(taxi_challenge_flag_indicator_pixels(l2.data(), &c, indicator.data(), indicator.size(), palette), -1);
}

// The generated clock font read as its metrics and sheet files: the
// seconds digits of 599 ticks ("09") come out as the font's 3 x 5 shapes,
// three pixels to a cell of the shape, at the generated positions.
TEST(ChallengeHud, GeneratedClockFont)
{
    const std::vector<uint8_t> metrics = fixture_asset_bytes("challenge-flag/flag-clock-metrics.qvf");
    const std::vector<uint8_t> sheet = fixture_asset_bytes("hud/clock.rgba");
    const std::vector<uint8_t> pos = fixture_asset_bytes("challenge-flag/flag-hud-positions.bin");
    ASSERT_EQ(metrics.size(), 8u + 26 * 18 + 26 * 26);
    ASSERT_EQ(std::string(metrics.begin(), metrics.begin() + 4), "QVF1");
    ASSERT_EQ(sheet.size(), 53248u);
    ASSERT_EQ(fixture_asset_bytes("challenge-flag/flag-clock-warning.rgba").size(), 53248u);
    const taxi_hud_font font = {26, 16, 2, metrics.data() + 8, sheet.data(), nullptr, 0};
    taxi_challenge_clock_plan p{};
    ASSERT_EQ(taxi_challenge_flag_hud_plan(&p, 599, 160, 0), 0);
    ASSERT_EQ(taxi_challenge_flag_hud_positions(&p, pos.data(), pos.size()), 0);
    std::vector<uint8_t> layer(240 * 160 * 4, 0);
    ASSERT_EQ(taxi_challenge_flag_hud_pixels(layer.data(), &p, &font), 0);
    auto opaque_in = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                n += layer[4 * (y * 240 + x) + 3] != 0;
        return n;
    };
    EXPECT_EQ(opaque_in(p.glyphs[4].x, p.glyphs[4].y), 12 * 9); // "0": 12 of 15 cells
    EXPECT_EQ(opaque_in(p.glyphs[3].x, p.glyphs[3].y), 12 * 9); // "9"
}

} // namespace

// The text measure: with a kerning table a pair closes by its kerning less
// the bias; the last glyph, a glyph followed by the space (glyph 0) and any
// glyph without a table use the fifth and seventh metric words instead; a
// next glyph that does not exist adds nothing; characters without a glyph
// are skipped. Height is the tallest glyph's tiles x 8.
TEST(TextMeasure, PairTermsAndHeights)
{
    // Glyphs ' ', '!', '"': {width, height, x, y, w4, w5, w6, w7, w8}.
    const int16_t words[3][9] = {{1, 2, 0, 0, 3, 0, 1, 0, 0}, {2, 1, 0, 0, 5, 0, 2, 0, 0}, {1, 3, 0, 0, -9, 0, 0, 0, 0}};
    uint8_t metrics[3 * 18];
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 9; ++k) {
            metrics[18 * g + 2 * k] = static_cast<uint8_t>(words[g][k]);
            metrics[18 * g + 2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words[g][k]) >> 8);
        }
    uint8_t kerning[9] = {1, 1, 1, 1, 1, 4, 1, 1, 1}; // '!' then '"': 4
    auto size = [](int32_t width, int32_t height) {
        return (static_cast<uint32_t>(width) & 0xFFFFu) << 16 | static_cast<uint32_t>(height);
    };
    struct row {
        const char *text;
        const uint8_t *kerning;
        uint32_t expected;
    } rows[] = {
        {"!", kerning, size(8, 8)},       // 2 x 2,048 + (5 + 1 + 2 - 16) x 256
        {"!\"", kerning, size(5, 24)},    // 4,096 + (1 - 4) x 256, then 2,048 + (-9 + 1 - 8) x 256
        {"! ", kerning, size(13, 16)},    // the space ends the pair: 2,048, then 2,048 + (3 + 1 + 1 - 8) x 256
        {"!\"", nullptr, size(0, 24)},    // 2,048 - 2,048
        {"!#", kerning, size(16, 8)},     // '#' has no glyph: no pair term, and skipped
        {"\"", kerning, size(-8, 24)},    // a negative width keeps its 16 bits
        {"\x01!", kerning, size(8, 8)},   // below the space: skipped
    };
    for (const row &r : rows)
        EXPECT_EQ(taxi_text_measure(metrics, 3, r.text, r.kerning, 1), r.expected) << r.text;
    EXPECT_EQ(taxi_text_measure(nullptr, 3, "!", kerning, 1), 0u);
    EXPECT_EQ(taxi_text_measure(metrics, 3, nullptr, kerning, 1), 0u);
    // The glyph coordinate divides toward zero.
    EXPECT_EQ(taxi_text_glyph_coordinate(-300, 2), -3);
    EXPECT_EQ(taxi_text_glyph_coordinate(300, -3), 4);
    EXPECT_EQ(taxi_text_glyph_coordinate(-255, 0), 0);
}
