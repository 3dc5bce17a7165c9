#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/text/menu_text.h"
#include "frontend/text/text_bank.h"
#include "frontend/text/text_metrics.h"
#include "tests/frontend/menu_fixture.h"
#include "tools/assetgen/font_gen.h"

// The generated fonts (tools/assetgen/font_gen.h): the body font has 8-pixel
// cells, spacing 0, kerning 2 (advance 6) and 3 on the kerned pairs such as
// "AV" (advance 5), advance parts 3 and 3 (6 before a space or the end). The
// title font has 16-pixel cells, spacing 1, kerning 5 (advance 12) and 7 on
// the kerned pairs (10), parts 6 and 5 (6 + 5 + 1 = 12).
TEST(TextMetrics, MeasureTable)
{
    font_holder body, title, two;
    menu_fixture_font(&body, "normal-menu/font1", 3, 1);
    menu_fixture_font(&title, "normal-menu/font0", 2, 1);
    menu_fixture_font(&two, "results/font2", 1, 0);
    const auto kern = [](const taxi_font_asset &f) { return reinterpret_cast<const uint8_t *>(f.kerning); };
    struct measure_case {
        const char *name;
        const taxi_font_asset *font;
        bool with_table;
        std::string text;
        uint32_t width, height;
    };
    const std::vector<measure_case> cases = {
        {"empty", &body.font, true, "", 0, 0},
        {"one glyph: the parts", &body.font, true, "A", 6, 8},
        {"one glyph without the table", &body.font, false, "A", 6, 8},
        {"a pair from the table", &body.font, true, "AB", 12, 8},
        {"a kerned pair", &body.font, true, "AV", 11, 8},
        {"the same pair without the table", &body.font, false, "AV", 12, 8},
        {"a space is no next glyph", &body.font, true, "A B", 18, 8},
        {"below the space: skipped", &body.font, true, "\x01\x02", 0, 0},
        // A following character without a glyph takes no correction at all:
        // the whole 8-pixel cell.
        {"next below the space", &body.font, true, "A\x01", 8, 8},
        {"title glyph", &title.font, true, "A", 12, 16},
        {"title pair and kerned pair", &title.font, true, "ABAV", 12 + 12 + 10 + 12, 16},
        {"last glyph of a 170-glyph font", &two.font, false, "\xC9", 6, 8},
        {"first character past it: skipped", &two.font, false, "\xCA", 0, 0},
    };
    for (const measure_case &c : cases) {
        const uint32_t m = taxi_text_measure(c.font->metrics, c.font->glyph_count, c.text.c_str(),
                                             c.with_table ? kern(*c.font) : nullptr, c.font->spacing);
        EXPECT_EQ(m >> 16, c.width) << c.name;
        EXPECT_EQ(m & 0xFFFF, c.height) << c.name;
    }
    EXPECT_EQ(taxi_text_measure(nullptr, 224, "A", nullptr, 0), 0u);
    EXPECT_EQ(taxi_text_measure(body.font.metrics, 224, nullptr, nullptr, 0), 0u);
    // text_bank lays texts out by the same advances.
    EXPECT_EQ(text_bank_width_q8(&body.font, "AV B"), (5 + 6 + 6 + 6) * 256);
}

// The correction: kerning bytes are signed; a glyph or next glyph beyond the
// count gives 0; without a next glyph, the parts.
TEST(TextMetrics, CorrectionAndCoordinate)
{
    // Two glyphs: widths 2 tiles, parts 5 and 4.
    std::vector<uint8_t> metrics(2 * 18, 0);
    for (int g = 0; g < 2; ++g) {
        metrics[18 * g] = 2;
        metrics[18 * g + 8] = 5;
        metrics[18 * g + 12] = 4;
    }
    const uint8_t kerning[4] = {3, 0xFF, 0x80, 0x7F};
    const uint8_t lowest[4] = {0, 0, 0, 0x80};
    struct correction_case {
        const char *name;
        uint32_t glyph, next;
        const uint8_t *table;
        int32_t spacing, scale, expected;
    };
    const correction_case cases[] = {
        {"pair", 0, 1, kerning, 1, 256, (-1 - 1) * 256},
        {"pair to glyph 0 counts as none", 1, 0, kerning, 1, 256, (16 - 1 - 5 - 4) * 256},
        {"no next glyph: the parts", 1, 0, kerning, 0, 1, 16 - 5 - 4},
        {"byte 127", 1, 1, kerning, 0, 1, 127},
        {"byte 0x80 read as -128", 1, 1, lowest, 0, 1, -128},
        {"next beyond the count", 0, 2, kerning, 1, 256, 0},
        {"glyph beyond the count", 2, 1, kerning, 1, 256, 0},
        {"no table", 0, 1, nullptr, 2, 256, (16 - 2 - 5 - 4) * 256},
    };
    for (const correction_case &c : cases)
        EXPECT_EQ(taxi_text_correction_q8(metrics.data(), 2, c.glyph, c.next, c.table, c.spacing, c.scale),
                  c.expected)
            << c.name;
    const uint8_t negative[4] = {0, 0xFE, 0, 0xFE};
    EXPECT_EQ(taxi_text_correction_q8(metrics.data(), 2, 0, 1, negative, 0, 256), -2 * 256);
    // The measure reads the bytes signed too: "!!" is glyph 1 twice, the
    // pair moving 2 pixels apart (18), then the parts (16 - 7 = 9).
    EXPECT_EQ(taxi_text_measure(metrics.data(), 2, "!!", negative, 0) >> 16, 18u + 9u);

    struct coordinate_case {
        int32_t pen, offset, expected;
    };
    for (const coordinate_case c : {coordinate_case{10 * 256 + 255, 3, 7}, coordinate_case{-1, 0, 0},
                                    coordinate_case{-256, 0, -1}, coordinate_case{-257, 0, -1},
                                    coordinate_case{256, 0xFFFF, 2}, coordinate_case{256, 0x8000, 1 + 32768}})
        EXPECT_EQ(taxi_text_glyph_coordinate(c.pen, c.offset), c.expected) << c.pen << " " << c.offset;
}

// Drawing: each non-transparent glyph pixel replaces the one beneath at
// (pen - x offset + column, y - y offset + row), clipped to the frame,
// capped; a centred text starts half its width to the left.
TEST(TextBank, DrawCases)
{
    font_holder body;
    menu_fixture_font(&body, "normal-menu/font1", 3, 1);
    const taxi_font_asset &f = body.font;
    // The expected image: the glyph cells of "AB" stamped by hand.
    const auto expected = [&](int32_t x, int32_t y, int16_t cap, uint32_t variant, const char *text) {
        std::vector<uint8_t> out = menu_fixture_frame();
        int32_t pen = x;
        for (const char *p = text; *p; ++p) {
            const uint8_t *cell = taxi_font_asset_glyph(&f, variant, uint8_t(*p) - 32u);
            for (int32_t r = 0; r < 32; ++r)
                for (int32_t c = 0; c < 32; ++c) {
                    const uint8_t *t = cell + 4 * (r * 32 + c);
                    const int32_t px = pen + c, py = y + r;
                    if (!t[3] || px < 0 || py < 0 || px >= 240 || py >= 160)
                        continue;
                    uint8_t *o = out.data() + 4 * (py * 240 + px);
                    const uint8_t top = uint8_t(cap * 255 / 31);
                    for (int k = 0; k < 3; ++k)
                        o[k] = cap < 31 && (t[k] * 31 + 127) / 255 > cap ? top : t[k];
                    o[3] = t[3];
                }
            pen += 6;
        }
        return out;
    };
    struct draw_case {
        const char *name;
        int32_t x, y;
        int centred;
        int16_t cap;
        uint32_t variant;
        int32_t left; // where the first glyph's cell lands
    };
    const draw_case cases[] = {
        {"plain", 10, 20, 0, 31, 0, 10},
        {"variant 2", 10, 20, 0, 31, 2, 10},
        {"centred: 12 pixels wide", 120, 20, 1, 31, 0, 114},
        {"clipped left", -3, 20, 0, 31, 0, -3},
        {"clipped right", 236, 20, 0, 31, 0, 236},
        {"clipped above", 10, -5, 0, 31, 0, 10},
        {"clipped below", 10, 155, 0, 31, 0, 10},
        {"capped at 10", 10, 20, 0, 10, 1, 10},
        {"cap 0: black", 10, 20, 0, 0, 1, 10},
    };
    for (const draw_case &c : cases) {
        std::vector<uint8_t> frame = menu_fixture_frame();
        ASSERT_EQ(text_bank(frame.data(), &f, "AB", c.x, c.y, c.centred, c.cap, c.variant), 0) << c.name;
        EXPECT_TRUE(frame == expected(c.left, c.y, c.cap, c.variant, "AB")) << c.name;
    }
    // Refusals leave the frame as it was.
    std::vector<uint8_t> frame = menu_fixture_frame();
    EXPECT_EQ(text_bank(frame.data(), &f, "A\x01", 10, 20, 0, 31, 0), -1);
    EXPECT_EQ(text_bank(frame.data(), &f, "A", 10, 20, 0, 32, 0), -1);
    EXPECT_EQ(text_bank(frame.data(), &f, "A", 10, 20, 0, 31, 3), -1);
    EXPECT_TRUE(frame == menu_fixture_frame());
    EXPECT_EQ(text_bank(frame.data(), &f, "", 10, 20, 0, 31, 0), 0);
    EXPECT_TRUE(frame == menu_fixture_frame());
    // Pixels at every edge: the text at the four corners stays in the frame.
    for (const int32_t x : {-40, 239, 300})
        EXPECT_EQ(text_bank(frame.data(), &f, "W", x, 150, 0, 31, 0), 0);
}

// The longest line of each layout fits on the screen where the layout puts
// it, with the generated fonts.
TEST(TextBank, LongestLineOfEachLayout)
{
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_font_asset *title = &s->fonts[0], *body = &s->fonts[1];
    struct line_case {
        const char *layout;
        const taxi_font_asset *font;
        const char *text;
        int32_t x;
        bool centred;
        int32_t width;
    };
    const line_case cases[] = {
        {"main menu title", title, "Mode Selection", 4, false, 14 * 12},
        {"main menu item", body, "Save & Load", 72, true, 11 * 6},
        {"rule mode item", body, "Normal Rules", 72, true, 12 * 6},
        {"Options item", body, "PC Display", 72, true, 10 * 6},
        {"Sound item (\"Vo\" kerned)", body, "BGM Volume", 72, true, 10 * 6 - 1},
        {"PC Display row", body, "Frame Rate: Unlimited", 72, true, 21 * 6},
        {"Control label", body, "Accelerate", 120, true, 10 * 6},
        {"briefing title", title, "3-3 Bound", 4, false, 9 * 12},
        {"failure line", body, "Retry the challenge?", 120, true, 20 * 6},
    };
    for (const line_case &c : cases) {
        ASSERT_TRUE(valid_3(c.font, c.text)) << c.layout;
        const int32_t width = int32_t(text_bank_width_q8(c.font, c.text) / 256);
        EXPECT_EQ(width, c.width) << c.layout;
        const int32_t left = c.centred ? c.x - width / 2 : c.x;
        EXPECT_GE(left, 0) << c.layout;
        EXPECT_LE(left + width, 240) << c.layout;
    }
}
