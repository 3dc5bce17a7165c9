/*
 * Checks the layer font decoder and the text advance arithmetic with fonts built in memory, so no
 * GL context is needed. small_font makes the known font, font_gen_metrics_bytes turns it into
 * metrics bytes, and decode hands those and the sheet to the decoder, which answers 0 when it
 * accepts them and -1 when it refuses. The advance tests then read metrics and kerning out of the
 * decoded font. Their expected numbers follow from the words small_font writes, so changing a word
 * there changes the advance rows too.
 */
#include "gpu/layer_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/attract_gen.h"
#include "tools/assetgen/font_gen.h"

namespace {

// A small font: four glyphs (space, '!', '"', '#') of 32-pixel cells, two
// variants, kerning bias 1, widths 1, 2, 3, 4 in 8-pixel units.
font_gen_font small_font(bool kerning)
{
    font_gen_font f{4, 32, 2, 1, kerning, {}, {}, {}};
    f.metrics.assign(4 * 9, 0);
    for (int16_t g = 0; g < 4; ++g) {
        // Widths run to 4 units, and 4 x 8 = 32 pixels just fills the cell.
        f.metrics[9 * g] = static_cast<int16_t>(g + 1);
        f.metrics[9 * g + 1] = 2;
        f.metrics[9 * g + 2] = g;                  // x offset
        f.metrics[9 * g + 4] = 2;                  // fifth word
        f.metrics[9 * g + 6] = static_cast<int16_t>(g); // seventh word
    }
    // One byte for each pair, 4 x 4: the row is the glyph, the column the one after it.
    f.kerning_table.assign(16, 0);
    // Values 1 to 3 less the bias of 1 give corrections of 0 to 2 pixels. None is 0, so the table
    // is also what a decode without kerning has to refuse.
    if (kerning)
        for (uint32_t i = 0; i < 16; ++i)
            f.kerning_table[i] = static_cast<uint8_t>(1 + i % 3);
    // 32 x 32 pixels of 4 bytes for 4 glyphs in 2 variants: 32,768 bytes.
    f.sheet.assign(size_t{32} * 32 * 4 * 4 * 2, 0);
    return f;
}

int decode(const std::vector<uint8_t> &metrics, const std::vector<uint8_t> &sheet, uint32_t variants, uint32_t cell,
           int kerning, taxi_layer_font *font = nullptr)
{
    // Takes the result when the caller only wants the return code.
    taxi_layer_font scratch;
    return taxi_layer_font_decode(font ? font : &scratch, metrics.data(), metrics.size(), sheet.data(), sheet.size(),
                                  variants, cell, kerning);
}

} // namespace

TEST(LayerFont, RefusesFilesOutsideTheFormat)
{
    using edit = std::function<void(std::vector<uint8_t> *metrics, std::vector<uint8_t> *sheet)>;
    // The edits address the metrics bytes directly: the tag starts at 0, the glyph count at 4, and
    // from 8 on each glyph has nine 16-bit words, low byte first, 18 bytes in all. So 8 + 18 * 3 +
    // 2 is the height of glyph 3.
    const struct {
        const char *name;
        edit change;
        uint32_t variants, cell;
        int kerning;
        int expected;
    } rows[] = {
        {"generated", nullptr, 2, 32, 1, 0},
        {"tag", [](auto *m, auto *) { (*m)[0] = 'X'; }, 2, 32, 1, -1},
        {"no glyphs", [](auto *m, auto *) { (*m)[4] = 0; }, 2, 32, 1, -1},
        {"225 glyphs", [](auto *m, auto *) { (*m)[4] = 225; }, 2, 32, 1, -1},
        {"a byte short", [](auto *m, auto *) { m->pop_back(); }, 2, 32, 1, -1},
        {"a byte after", [](auto *m, auto *) { m->push_back(0); }, 2, 32, 1, -1},
        {"width 4 fits a 32 cell", [](auto *m, auto *) { (*m)[8] = 4; }, 2, 32, 1, 0},
        {"width 5", [](auto *m, auto *) { (*m)[8] = 5; }, 2, 32, 1, -1},
        {"height 5", [](auto *m, auto *) { (*m)[8 + 18 * 3 + 2] = 5; }, 2, 32, 1, -1},
        {"width 3 in a 16 cell", [](auto *m, auto *s) { (*m)[8 + 18] = 3, s->resize(s->size() / 4); }, 2, 16, 1,
         -1},
        {"kerning bytes without kerning", nullptr, 2, 32, 0, -1},
        {"sheet a byte short", [](auto *, auto *s) { s->pop_back(); }, 2, 32, 1, -1},
        {"sheet for one variant", nullptr, 1, 32, 1, -1},
        {"no variant", nullptr, 0, 32, 1, -1},
        {"17 variants", nullptr, 17, 32, 1, -1},
        {"cell 24", nullptr, 2, 24, 1, -1},
    };
    for (const auto &r : rows) {
        // Built anew for each row, so that no edit carries over into the next.
        const font_gen_font f = small_font(true);
        std::vector<uint8_t> metrics = font_gen_metrics_bytes(f), sheet = f.sheet;
        if (r.change)
            r.change(&metrics, &sheet);
        EXPECT_EQ(decode(metrics, sheet, r.variants, r.cell, r.kerning), r.expected) << r.name;
    }
    // Without kerning the table must be all zero.
    const font_gen_font plain = small_font(false);
    EXPECT_EQ(decode(font_gen_metrics_bytes(plain), plain.sheet, 2, 32, 0), 0);
}

TEST(LayerFont, KeepsTheFontItHeldWhenRefused)
{
    const font_gen_font f = small_font(true);
    taxi_layer_font font;
    ASSERT_EQ(decode(font_gen_metrics_bytes(f), f.sheet, 2, 32, 1, &font), 0);
    std::vector<uint8_t> broken = font_gen_metrics_bytes(f);
    broken.pop_back();
    // Decoded into the font that already holds the good one; the values below must still be the
    // first decode's.
    EXPECT_EQ(decode(broken, f.sheet, 2, 32, 1, &font), -1);
    EXPECT_EQ(font.glyph_count, 4u);
    EXPECT_EQ(font.kerning_bias, 1);
    EXPECT_EQ(font.kerning.size(), 16u);
    // The head's bias is signed: 65,535 is -1.
    const font_gen_font score = attract_gen_score_font();
    // An accepted decode replaces everything: the 16 kerning bytes held until now must go.
    ASSERT_EQ(decode(font_gen_metrics_bytes(score), score.sheet, 1, 32, 0, &font), 0);
    EXPECT_EQ(font.kerning_bias, -1);
    EXPECT_TRUE(font.kerning.empty());
}

TEST(LayerFont, AdvancesByTheWidthLessThePairCorrection)
{
    const font_gen_font f = small_font(true);
    taxi_layer_font font;
    ASSERT_EQ(decode(font_gen_metrics_bytes(f), f.sheet, 2, 32, 1, &font), 0);
    // Both pointers reach into the font's own storage, so it must not be decoded into again while
    // they are used.
    const uint8_t *m = font.metrics.data();
    // Example: '"' is glyph 2 and '#' glyph 3, so their entry is 2 x 4 + 3 = 11, with value 1 + 11
    // mod 3 = 3. Less the bias that is 2 pixels, and 6,144 - 512 = 5,632.
    const uint8_t *k = font.kerning.data();
    // kerning[g x 4 + n] = 1 + (g x 4 + n) mod 3; the bias is 1.
    const struct {
        const char *text;
        size_t at;
        int64_t kerned, plain;
    } rows[] = {
        // '!' then '"': width 2 x 2,048 less (kerning[6] = 1 - 1) x 256; plain
        // (no table) less (16 - 1 - 2 - 1) x 256.
        {"!\"", 0, 4096, 4096 - 12 * 256},
        // '"' then '#': kerning[11] = 3: less 2 x 256.
        {"\"#", 0, 6144 - 512, 6144 - (24 - 1 - 2 - 2) * 256},
        // The last glyph: no next, the metric words' correction either way.
        {"!\"", 1, 6144 - (24 - 1 - 2 - 2) * 256, 6144 - (24 - 1 - 2 - 2) * 256},
        // Before a space the next glyph is 0: as at the end.
        {"# ", 0, 8192 - (32 - 1 - 2 - 3) * 256, 8192 - (32 - 1 - 2 - 3) * 256},
        // A character without a glyph advances nothing, and as a next
        // glyph outside the font it corrects nothing.
        {"$", 0, 0, 0},
        {"!$", 0, 4096, 4096 - 12 * 256},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(taxi_layer_text_advance_q8(m, 4, k, 1, r.text, r.at), r.kerned) << r.text << " " << r.at;
        EXPECT_EQ(taxi_layer_text_advance_q8(m, 4, nullptr, 1, r.text, r.at), r.plain) << r.text << " " << r.at;
    }
    // The sum is 4,096 + 5,632 + 1,536 = 11,264, or 44 pixels in 1/256 steps.
    EXPECT_EQ(taxi_layer_text_width_q8(m, 4, k, 1, "!\"#"),
              taxi_layer_text_advance_q8(m, 4, k, 1, "!\"#", 0) + taxi_layer_text_advance_q8(m, 4, k, 1, "!\"#", 1) +
                  taxi_layer_text_advance_q8(m, 4, k, 1, "!\"#", 2));
}
