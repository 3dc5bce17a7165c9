/*
 * Checks how a bitmap font, stored as a metrics file and a raw RGBA sheet, is accepted, refused,
 * indexed and freed. Fonts are built in memory by the asset generator, turned into the two byte
 * blobs, in some cases altered, and then either written to a temporary directory for the file
 * loaders or passed straight to the decoder. The results and profile loaders get a whole directory
 * in which one font is replaced, so a refusal can be traced to that font. Zero means accepted and
 * -1 refused, and every loaded font is freed before its test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/text/font_asset.h"
#include "frontend/text/profile_fonts.h"
#include "frontend/text/results_fonts.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/profile_gen.h"

namespace {

// The two blobs of one font, kept apart so that a case can alter one while the other stays valid.
struct font_files {
    std::vector<uint8_t> metrics, sheet;
};

font_files files_of(const font_gen_font &f) { return {font_gen_metrics_bytes(f), f.sheet}; }

// The glyph count field and the first record's width and height words.
constexpr size_t kCount = 4, kWidth0 = 8, kHeight0 = 10;

} // namespace

// Every refusal of the loader, each from a generated font with one thing
// changed; a refused font stays empty.
TEST(FontAsset, LoaderRefusals)
{
    // 224 is the highest glyph count the loader takes, so raising the count field by one tests the
    // upper limit.
    const font_files body = files_of(font_gen_text(224, 3, 1, true, 0));
    // An unkerned font still carries its kerning bytes, all zero, which is why it loads with the
    // kerning flag on or off.
    const font_files plain = files_of(font_gen_text(96, 1, 1, false, 0));
    // The kerning bytes follow an 8-byte head and 18 bytes for each glyph record: 8 + 18 * 96 =
    // 1736.
    const size_t kerning0 = 8 + 18 * 96; // first kerning byte of the plain font
    struct load_case {
        const char *name;
        font_files files;
        // What the caller says about the sheet; its size must come to variants * glyphs * cell *
        // cell * 4 bytes, for body 3 * 224 * 4096 = 2752512.
        uint32_t variants, cell;
        // With 0 the loader insists that the kerning bytes are all zero; with 1 it takes any the
        // generator makes.
        int kerning;
        int expected;
    };
    // Accepted rows sit beside the refused ones to fix each limit from both sides: a width of 4
    // tiles is 32 pixels and just fills the cell, while 5 tiles would need 40. Truncating and
    // extending by one byte shows that both sizes must match exactly, not merely be large enough.
    const std::vector<load_case> cases = {
        {"generated, kerned", body, 3, 32, 1, 0},
        {"generated, unkerned font loaded without kerning", plain, 1, 32, 0, 0},
        {"kerned font without kerning: non-zero bytes", body, 3, 32, 0, -1},
        {"unkerned font loads with kerning too", plain, 1, 32, 1, 0},
        {"a non-zero kerning byte without kerning", {fixture_poke_u8(plain.metrics, kerning0 + 5, 1), plain.sheet},
         1, 32, 0, -1},
        {"tag", {fixture_poke_u8(body.metrics, 3, '2'), body.sheet}, 3, 32, 1, -1},
        {"count 0", {fixture_poke_u16(body.metrics, kCount, 0), body.sheet}, 3, 32, 1, -1},
        {"count 225", {fixture_poke_u16(body.metrics, kCount, 225), body.sheet}, 3, 32, 1, -1},
        {"count not matching the records", {fixture_poke_u16(body.metrics, kCount, 223), body.sheet}, 3, 32, 1, -1},
        {"width 4 tiles in 32-pixel cells", {fixture_poke_u16(body.metrics, kWidth0, 4), body.sheet}, 3, 32, 1, 0},
        {"width 5 tiles in 32-pixel cells", {fixture_poke_u16(body.metrics, kWidth0, 5), body.sheet}, 3, 32, 1, -1},
        {"height 5 tiles in 32-pixel cells", {fixture_poke_u16(body.metrics, kHeight0, 5), body.sheet}, 3, 32, 1,
         -1},
        {"metrics one byte short", {fixture_truncate(body.metrics, 1), body.sheet}, 3, 32, 1, -1},
        {"metrics one byte long", {fixture_extend(body.metrics, 1), body.sheet}, 3, 32, 1, -1},
        {"sheet one byte short", {body.metrics, fixture_truncate(body.sheet, 1)}, 3, 32, 1, -1},
        {"sheet one byte long", {body.metrics, fixture_extend(body.sheet, 1)}, 3, 32, 1, -1},
        {"sheet for fewer variants", body, 4, 32, 1, -1},
        {"variants 0", body, 0, 32, 1, -1},
        {"variants 17", body, 17, 32, 1, -1},
        {"cell 24", body, 3, 24, 1, -1},
        {"cell 16 with 32-pixel sheet", body, 3, 16, 1, -1},
    };
    const std::string dir = fixture_temp_dir();
    // Each case overwrites the same two files, so both are written every time, including the one
    // the case leaves unaltered.
    for (const load_case &c : cases) {
        fixture_write(dir + "/m.qvf", c.files.metrics);
        fixture_write(dir + "/s.rgba", c.files.sheet);
        taxi_font_asset font{};
        EXPECT_EQ(taxi_font_asset_load(&font, (dir + "/m.qvf").c_str(), (dir + "/s.rgba").c_str(), c.variants, c.cell,
                                       c.kerning),
                  c.expected)
            << c.name;
        // The pointers must be null after a refusal, or the free below would act on a half-loaded
        // font.
        if (c.expected != 0) {
            EXPECT_EQ(font.metrics, nullptr) << c.name;
            EXPECT_EQ(font.sheet, nullptr) << c.name;
            EXPECT_EQ(font.glyph_count, 0) << c.name;
        }
        // Runs for refused cases too, so freeing an empty font has to be harmless.
        taxi_font_asset_free(&font);
    }
    // Missing files, null arguments, and a font that already holds one.
    taxi_font_asset font{};
    // The same font is used on through both refusals, since it must still be empty for the load
    // that succeeds below.
    EXPECT_EQ(taxi_font_asset_load(&font, (dir + "/none.qvf").c_str(), (dir + "/s.rgba").c_str(), 3, 32, 1), -1);
    EXPECT_EQ(taxi_font_asset_load(&font, nullptr, (dir + "/s.rgba").c_str(), 3, 32, 1), -1);
    // Puts a valid pair back, so the next load does not depend on which case the table ends with.
    fixture_write(dir + "/m.qvf", body.metrics);
    fixture_write(dir + "/s.rgba", body.sheet);
    ASSERT_EQ(taxi_font_asset_load(&font, (dir + "/m.qvf").c_str(), (dir + "/s.rgba").c_str(), 3, 32, 1), 0);
    const uint8_t *sheet = font.sheet;
    // The same arguments have just succeeded, so only the font already held can cause this
    // refusal.
    EXPECT_EQ(taxi_font_asset_load(&font, (dir + "/m.qvf").c_str(), (dir + "/s.rgba").c_str(), 3, 32, 1), -1);
    EXPECT_EQ(font.sheet, sheet) << "a refused load keeps the font it found";
    taxi_font_asset_free(&font);
    EXPECT_EQ(font.sheet, nullptr);
    EXPECT_EQ(font.variants, 0u);
}

// The record keeps the head's count and spacing; glyph cells are
// variant-major; out-of-range lookups give null.
TEST(FontAsset, RecordAndGlyphs)
{
    const font_gen_font gen = font_gen_text(40, 2, 2, true, 1);
    const font_files f = files_of(gen);
    taxi_font_asset font{};
    // Decodes from memory, with no files involved; the sheet is sized for 2 variants of 40 glyphs
    // in 32-pixel cells.
    ASSERT_EQ(taxi_font_asset_decode(&font, f.metrics.data(), f.metrics.size(), f.sheet.data(), f.sheet.size(), 2, 32,
                                     1),
              0);
    EXPECT_EQ(font.glyph_count, 40);
    EXPECT_EQ(font.spacing, 1);
    EXPECT_EQ(font.cell, 32u);
    ASSERT_NE(font.kerning, nullptr);
    // Bytes in one RGBA cell: 4096.
    const size_t cell = 32 * 32 * 4;
    EXPECT_EQ(taxi_font_asset_glyph(&font, 0, 0), font.sheet);
    EXPECT_EQ(taxi_font_asset_glyph(&font, 0, 39), font.sheet + 39 * cell);
    EXPECT_EQ(taxi_font_asset_glyph(&font, 1, 0), font.sheet + 40 * cell);
    // The cell index is variant * glyph_count + glyph, here 1 * 40 + 39 = 79, the last of the 80
    // cells.
    EXPECT_EQ(taxi_font_asset_glyph(&font, 1, 39), font.sheet + 79 * cell);
    // Glyph 40 of variant 1 and glyph 0 of variant 2 would both be cell 80, just past the end of
    // the sheet.
    EXPECT_EQ(taxi_font_asset_glyph(&font, 1, 40), nullptr);
    EXPECT_EQ(taxi_font_asset_glyph(&font, 2, 0), nullptr);
    EXPECT_EQ(taxi_font_asset_glyph(nullptr, 0, 0), nullptr);
    taxi_font_asset_free(&font);
    EXPECT_EQ(taxi_font_asset_glyph(&font, 0, 0), nullptr) << "a freed font has no sheet";
}

// The results fonts: 0 and 1 of 224 glyphs, font 2 of at least the 170 the
// screen draws (the generated one has exactly 170).
TEST(FontAsset, ResultsFontsTakeAtLeast170GlyphsForFontTwo)
{
    taxi_font_asset fonts[3]{};
    ASSERT_EQ(taxi_results_fonts_load(fonts, KESTRIVE_ASSET_DIR), 0);
    EXPECT_EQ(fonts[2].glyph_count, 170);
    // The kerning pointer is null for a font loaded without kerning, so these three checks show
    // which fonts the results screen kerns.
    EXPECT_EQ(fonts[0].kerning, nullptr);
    EXPECT_NE(fonts[1].kerning, nullptr);
    EXPECT_EQ(fonts[2].kerning, nullptr);
    for (taxi_font_asset &f : fonts)
        taxi_font_asset_free(&f);

    struct count_case {
        uint32_t glyphs;
        int expected;
    };
    // 169 is one below the minimum; 171 and 224 show that the count is a lower bound and not an
    // exact match.
    for (const count_case c : {count_case{169, -1}, count_case{170, 0}, count_case{171, 0}, count_case{224, 0}}) {
        // Must be unkerned, because font 2 is loaded without kerning and non-zero kerning bytes
        // would be refused whatever the glyph count.
        const font_gen_font two = font_gen_text(c.glyphs, 1, 1, false, 0);
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/results");
        // Fonts 0 and 1 are copied unchanged from the generated assets, leaving font 2 to decide
        // the result.
        for (const char *name : {"font0-metrics.qvf", "font0.rgba", "font1-metrics.qvf", "font1.rgba"})
            fixture_write(root + "/results/" + name, fixture_asset_bytes((std::string("results/") + name).c_str()));
        fixture_write(root + "/results/font2-metrics.qvf", font_gen_metrics_bytes(two));
        fixture_write(root + "/results/font2.rgba", two.sheet);
        taxi_font_asset loaded[3]{};
        EXPECT_EQ(taxi_results_fonts_load(loaded, root.c_str()), c.expected) << c.glyphs;
        if (c.expected != 0) {
            EXPECT_EQ(loaded[0].sheet, nullptr) << "a refusal frees the fonts already loaded";
        }
        for (taxi_font_asset &f : loaded)
            taxi_font_asset_free(&f);
    }
}

// The profile fonts: exactly 224 glyphs each, font 0 with four variants and
// font 1 with three; either font wrong refuses both.
TEST(FontAsset, ProfileFontsTakeExactly224GlyphsEach)
{
    taxi_font_asset fonts[2]{};
    ASSERT_EQ(taxi_profile_fonts_load(fonts, KESTRIVE_ASSET_DIR), 0);
    EXPECT_EQ(fonts[0].variants, 4u);
    EXPECT_EQ(fonts[1].variants, 3u);
    EXPECT_NE(fonts[0].kerning, nullptr);
    EXPECT_NE(fonts[1].kerning, nullptr);
    for (taxi_font_asset &f : fonts)
        taxi_font_asset_free(&f);

    struct count_case {
        const char *name;
        uint32_t font, glyphs, variants;
        int expected;
    };
    // The last row replaces font 1 with one of the right shape and must load, which shows that the
    // refusals above come from the counts and not from the replacement itself.
    const count_case cases[] = {
        {"font 0 one glyph short", 0, 223, 4, -1}, {"font 1 one glyph short", 1, 223, 3, -1},
        {"font 0 three variants", 0, 224, 3, -1},  {"font 1 four variants", 1, 224, 4, -1},
        {"font 1 as generated", 1, 224, 3, 0},
    };
    for (const count_case &c : cases) {
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/profile");
        // Maps 0 to 1 and 1 to 0.
        const uint32_t other = 1 - c.font;
        const font_gen_font kept = profile_gen_font(other);
        // Metrics and sheet agree with each other even at 223 glyphs, so that font is well formed
        // and only the profile's exact count rules it out.
        const font_gen_font changed = font_gen_text(c.glyphs, c.variants, 1, true, 0);
        const std::string a = root + "/profile/font" + std::to_string(other),
                          b = root + "/profile/font" + std::to_string(c.font);
        fixture_write(a + "-metrics.qvf", font_gen_metrics_bytes(kept));
        fixture_write(a + ".rgba", kept.sheet);
        fixture_write(b + "-metrics.qvf", font_gen_metrics_bytes(changed));
        fixture_write(b + ".rgba", changed.sheet);
        taxi_font_asset loaded[2]{};
        EXPECT_EQ(taxi_profile_fonts_load(loaded, root.c_str()), c.expected) << c.name;
        // Both are checked whichever font was wrong, so a good font must not stay loaded beside a
        // refused one.
        if (c.expected != 0) {
            EXPECT_EQ(loaded[0].sheet, nullptr) << c.name;
            EXPECT_EQ(loaded[1].sheet, nullptr) << c.name;
        }
        for (taxi_font_asset &f : loaded)
            taxi_font_asset_free(&f);
    }
    // The directory is valid here, so the null array alone causes the refusal.
    EXPECT_EQ(taxi_profile_fonts_load(nullptr, KESTRIVE_ASSET_DIR), -1);
}
