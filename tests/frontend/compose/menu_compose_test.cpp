/*
 * Checks the menu drawing, strip parsing and source loading code against expected pixels, layouts
 * and refusal results worked out by hand. The drawing tests compose into a 240 x 160 RGBA frame,
 * read single pixels back as 15-bit colours and compare them with palette entries or half blends
 * of two entries. Flat one-colour backgrounds and solid strips make each pixel show which piece
 * covered it and whether it was blended; generated art is used where shape, wrapping or file
 * contents matter. The parser and loader tests damage one part of good input per case, so that the
 * result can be tied to a particular check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/palette/palette.h"
#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/menu_gen.h"
#include "tools/assetgen/selection_gen.h"

namespace {

// Takes the frame as 240 pixels per row and four bytes per pixel. There is no bounds check, so
// callers must keep x and y inside the frame; an x of 240 would silently read the next row.
uint16_t colour_at(const std::vector<uint8_t> &rgba, int32_t x, int32_t y)
{
    return taxi_menu_rgb555_of(rgba.data() + 4 * (size_t(y) * 240 + size_t(x)));
}

// Solid strips: ordinary pieces of index 1, selected of index 2, each 16
// rows high, caps 8 and middles 32 wide, hotspots 0.
struct solid_strips {
    // Sized for the widest piece, 32 x 16. The 8-wide caps use the same buffer and need just its
    // first 128 bytes, which works because every byte is equal.
    std::vector<uint8_t> ordinary = std::vector<uint8_t>(32 * 16, 1);
    std::vector<uint8_t> selected = std::vector<uint8_t>(32 * 16, 2);
    // Holds raw pointers into the two vectors above, so a copy of this set must not outlive the
    // object it came from.
    taxi_menu_strip_set set{};
    solid_strips()
    {
        // Roles 0 to 2 are the ordinary left cap, middle and right cap, and 3 to 5 the selected
        // ones in the same order, so role % 3 == 1 finds both middles. Three middles and two caps
        // span 8 + 3 x 32 + 8 = 112 pixels, the row width tested below.
        for (uint32_t role = 0; role < 6; ++role) {
            const bool middle = role % 3 == 1;
            set.strips[role] = {middle ? 32u : 8u, 16, 0, 0, role < 3 ? ordinary.data() : selected.data(), 0};
        }
    }
};

// A background of one front colour everywhere, no back layer.
struct flat_background {
    // Index 1 is opaque and index 0 transparent, so the zero-filled back layer contributes nothing
    // until a test writes to it.
    std::vector<uint8_t> front = std::vector<uint8_t>(512 * 256, 1);
    std::vector<uint8_t> back = std::vector<uint8_t>(512 * 256, 0);
    uint16_t palette[256]{};
    uint16_t strips[16]{};
    flat_background()
    {
        // Red is in the low five bits, then green, then blue. The three channels differ here and
        // in the strip colours, so swapped channels or a missed blend change the result.
        palette[1] = 10 | 20 << 5 | 30 << 10;
        strips[1] = 31 | 0 << 5 | 2 << 10;
        strips[2] = 4 | 31 << 5 | 8 << 10;
    }
};

} // namespace

TEST(MenuCompose, ColourConversions)
{
    // Each 5-bit channel widens as floor(c x 255 / 31); 8-bit art narrows
    // by rounding.
    for (uint32_t c = 0; c < 32; ++c) {
        const uint32_t rgba = taxi_menu_rgba_of(uint16_t(c | c << 5 | c << 10));
        uint8_t b[4];
        // Copying the bytes out checks their order in memory, with red first and alpha last, which
        // is what the frame buffers hold. Green is covered by the round trip below.
        std::memcpy(b, &rgba, 4);
        EXPECT_EQ(b[0], c * 255 / 31);
        EXPECT_EQ(b[2], c * 255 / 31);
        EXPECT_EQ(b[3], 255);
        EXPECT_EQ(taxi_menu_rgb555_of(b), uint16_t(c | c << 5 | c << 10)) << "a round trip keeps the colour";
    }
    // Narrowing is (c8 x 509,919 + 4,178,046) >> 22: c8 x 31 / 255 plus
    // 0.996, so any remainder above 0.004 of a level goes up.
    struct narrow_case {
        uint8_t c8, level;
    };
    // The pairs 8, 9 and 246, 247 sit on either side of a step. For 8 the sum is 8,257,398, or
    // 1.97 x 2^22, giving 1; for 9 it is 8,767,317, or 2.09 x 2^22, giving 2.
    for (const narrow_case c : {narrow_case{0, 0}, narrow_case{1, 1}, narrow_case{8, 1}, narrow_case{9, 2},
                                narrow_case{246, 30}, narrow_case{247, 31}, narrow_case{255, 31}}) {
        const uint8_t px[4] = {c.c8, 0, c.c8, 255};
        EXPECT_EQ(taxi_menu_rgb555_of(px), uint16_t(c.level | c.level << 10)) << int(c.c8);
    }
    // The blend rounds down in each channel: 31 with 0 gives 15, and 3 with 4 gives 3. No carry
    // may leak from one channel into the next.
    EXPECT_EQ(taxi_menu_half_blend(31 | 0 << 5 | 3 << 10, 0 | 31 << 5 | 4 << 10), uint16_t(15 | 15 << 5 | 3 << 10));
}

// Rows: top y = 82 - 8 count + 16 k, pieces at 16 .. 120 shifted by the
// whole-pixel motion (floor), even rows with it and odd rows against it;
// ordinary rows blend with the background, the selected one does not.
TEST(MenuCompose, RowsStandWhereTheMotionPutsThem)
{
    const flat_background bg;
    const solid_strips strips;
    const uint16_t under = bg.palette[1];
    // Ordinary strips are filled with index 1 and selected ones with index 2, so an ordinary row
    // must show this blend and the selected row plain strips[2].
    const uint16_t ordinary = taxi_menu_half_blend(bg.strips[1], under);
    struct row_case {
        const char *name;
        uint32_t count, selected;
        int32_t motion;
        int32_t first_top;
        int32_t even_left, odd_left;
    };
    // Motion has 12 fraction bits, 4096 to a pixel, and is floored rather than truncated: 4095
    // gives 0 but -1 already gives -1. For -4097 the floor is -2, so even rows start at 16 - 2 =
    // 14 and odd rows at 16 + 2 = 18.
    const row_case cases[] = {
        {"five rows at rest", 5, 2, 0, 42, 16, 16},
        {"four rows", 4, 0, 0, 50, 16, 16},
        {"six rows", 6, 5, 0, 34, 16, 16},
        {"three pixels right", 5, 2, 3 * 4096, 42, 19, 13},
        {"a fraction under a pixel stays", 5, 2, 4095, 42, 16, 16},
        {"minus one unit is a pixel left", 5, 2, -1, 42, 15, 17},
        {"minus a whole pixel", 5, 2, -4096, 42, 15, 17},
        {"minus a pixel and one", 5, 2, -4097, 42, 14, 18},
    };
    for (const row_case &c : cases) {
        std::vector<uint8_t> out = menu_fixture_frame();
        ASSERT_EQ(taxi_normal_menu_background_motion(out.data(), bg.front.data(), bg.back.data(), bg.palette,
                                                     bg.strips, &strips.set, c.count, c.selected, 31, c.motion),
                  0)
            << c.name;
        // The first and last pixel of each row pin its 112 x 16 extent, and the pixels just
        // outside both sides must still be plain background. This catches a row that is shifted by
        // one as well as one that is too wide.
        for (uint32_t k = 0; k < c.count; ++k) {
            const int32_t top = c.first_top + 16 * int32_t(k);
            const int32_t left = k % 2 == 0 ? c.even_left : c.odd_left;
            const uint16_t row = k == c.selected ? bg.strips[2] : ordinary;
            EXPECT_EQ(colour_at(out, left, top), row) << c.name << " row " << k;
            EXPECT_EQ(colour_at(out, left + 111, top + 15), row) << c.name << " row " << k << " right end";
            EXPECT_EQ(colour_at(out, left - 1, top), under) << c.name << " row " << k;
            EXPECT_EQ(colour_at(out, left + 112, top), under) << c.name << " row " << k;
        }
        // x = 60 lies within every row whatever the motion, so these two pixels fail if an extra
        // row is drawn above or below the stack. Five rows from 42 end at 122.
        EXPECT_EQ(colour_at(out, 60, c.first_top - 1), under) << c.name;
        EXPECT_EQ(colour_at(out, 60, c.first_top + 16 * int32_t(c.count)), under) << c.name;
    }
}

// The background: both layers blend, one shows alone (front first), none
// gives palette colour 0; at cap 0 every pixel is opaque black.
TEST(MenuCompose, BackgroundLayersAndCap)
{
    flat_background bg;
    // Entry 0 gets a visible colour so that a pixel with no layer can be told from one that was
    // left black.
    bg.palette[0] = 3 | 3 << 5 | 3 << 10;
    bg.palette[2] = 20 | 2 << 5 | 0 << 10;
    bg.front[0] = 1, bg.back[0] = 2; // both
    bg.front[1] = 0, bg.back[1] = 2; // back alone
    bg.front[2] = 0, bg.back[2] = 0; // none
    std::vector<uint8_t> out = menu_fixture_frame();
    ASSERT_EQ(taxi_menu_background_only(out.data(), bg.front.data(), bg.back.data(), bg.palette, 31), 0);
    EXPECT_EQ(colour_at(out, 0, 0), taxi_menu_half_blend(bg.palette[1], bg.palette[2]));
    EXPECT_EQ(colour_at(out, 1, 0), bg.palette[2]);
    EXPECT_EQ(colour_at(out, 2, 0), bg.palette[0]);
    // Pixel 3 keeps the default layers, front 1 and back 0, and so covers the front layer showing
    // alone.
    EXPECT_EQ(colour_at(out, 3, 0), bg.palette[1]);
    // The cap limits each channel before the blend.
    ASSERT_EQ(taxi_menu_background_only(out.data(), bg.front.data(), bg.back.data(), bg.palette, 12), 0);
    // Capping at 12 turns (10, 20, 30) into (10, 12, 12) and (20, 2, 0) into (12, 2, 0), which
    // blend to (11, 7, 6). Blending first and capping afterwards would give (12, 11, 12), so this
    // check fixes the order of the two steps.
    EXPECT_EQ(colour_at(out, 0, 0), taxi_menu_half_blend(10 | 12 << 5 | 12 << 10, 12 | 2 << 5));

    menu_sources_ptr s = menu_fixture_sources();
    // Both drawing paths must give black at cap 0: the first also draws five rows, so strip
    // colours have to be capped as well as background ones. Alpha must stay 255 however dark the
    // frame gets.
    for (int screen = 0; screen < 2; ++screen) {
        std::vector<uint8_t> black = menu_fixture_frame();
        const int r = screen == 0 ? taxi_normal_menu_background(black.data(), s->front, s->back, s->palette,
                                                                s->strip_palette, &s->strips, 5, 1, 0)
                                  : taxi_menu_background_only(black.data(), s->front, s->back, s->palette, 0);
        ASSERT_EQ(r, 0);
        for (size_t i = 0; i < black.size(); i += 4)
            ASSERT_TRUE(black[i] == 0 && black[i + 1] == 0 && black[i + 2] == 0 && black[i + 3] == 255) << i;
    }
}

// Refusals draw nothing.
TEST(MenuCompose, Refusals)
{
    const flat_background bg;
    solid_strips strips;
    const std::vector<uint8_t> untouched = menu_fixture_frame();
    std::vector<uint8_t> out = untouched;
    // Draws into the shared out buffer, so one comparison after the refused calls covers all of
    // them. Each refused call breaks a single argument and keeps the others valid.
    auto rows = [&](const taxi_menu_strip_set *set, uint32_t count, uint32_t selected, int16_t cap, int32_t motion) {
        return taxi_normal_menu_background_motion(out.data(), bg.front.data(), bg.back.data(), bg.palette, bg.strips,
                                                  set, count, selected, cap, motion);
    };
    // The limits probed here are 4 to 6 rows, a selected row below the count, a cap from 0 to 31,
    // and a motion strictly between -983040 and 983040, which is 240 whole pixels of 4096.
    EXPECT_EQ(rows(&strips.set, 3, 0, 31, 0), -1);
    EXPECT_EQ(rows(&strips.set, 7, 0, 31, 0), -1);
    EXPECT_EQ(rows(&strips.set, 5, 5, 31, 0), -1);
    EXPECT_EQ(rows(&strips.set, 5, 0, 32, 0), -1);
    EXPECT_EQ(rows(&strips.set, 5, 0, -1, 0), -1);
    EXPECT_EQ(rows(&strips.set, 5, 0, 31, 983040), -1);
    EXPECT_EQ(rows(&strips.set, 5, 0, 31, -983040), -1);
    EXPECT_EQ(rows(nullptr, 5, 0, 31, 0), -1);
    std::vector<uint8_t> bad = strips.selected;
    // Byte 17 is column 1 of row 2 in an 8-wide cap, well inside its 128 pixels, so the check has
    // to look through the pixel data and not just at the first entry.
    bad[17] = 16;
    taxi_menu_strip_set broken = strips.set;
    broken.strips[5].pixels = bad.data();
    EXPECT_EQ(rows(&broken, 5, 0, 31, 0), -1) << "an index above 15";
    // Starts again from the good set, so the next refusal cannot be caused by the previous fault.
    broken = strips.set;
    broken.strips[4].width = 65;
    EXPECT_EQ(rows(&broken, 5, 0, 31, 0), -1) << "a strip wider than 64";
    broken = strips.set;
    broken.strips[0].pixels = nullptr;
    EXPECT_EQ(rows(&broken, 5, 0, 31, 0), -1);
    // Has to come before the two accepted calls below, which draw into the same buffer.
    EXPECT_TRUE(out == untouched);
    // The largest motions accepted in either direction, one unit inside the refused values.
    EXPECT_EQ(rows(&strips.set, 5, 0, 31, 983039), 0);
    EXPECT_EQ(rows(&strips.set, 6, 5, 31, -983039), 0);

    // Button 4 is position 6 in the grid test, so position 11 would be button 9. The next call
    // keeps a valid position and sets badge bit 9, which is refused too.
    EXPECT_EQ(taxi_challenge_grid_buttons(out.data(), bg.front.data(), bg.back.data(), bg.palette,
                                          menu_gen_grid_sprites().data(), 11, 0, 31),
              -1);
    EXPECT_EQ(taxi_challenge_grid_buttons(out.data(), bg.front.data(), bg.back.data(), bg.palette,
                                          menu_gen_grid_sprites().data(), 2, 512, 31),
              -1);
    // The footer is a 32 x 16 middle followed by an 8 x 16 cap, 512 + 128 = 640 bytes of indices.
    // Its last byte is the one damaged, so the check must cover the cap as well.
    std::vector<uint8_t> footer(640, 0), picture(512 * 512, 0);
    uint16_t palette[256]{};
    footer[639] = 16;
    EXPECT_EQ(taxi_city_background(out.data(), picture.data(), palette, footer.data(), palette, 0, 0, 31), -1);
    // The footer is made valid again, with 15 as its highest index, so the driver refusal below
    // comes from the picture alone.
    footer[639] = 15;
    picture[512 * 512 - 1] = 16;
    EXPECT_EQ(taxi_driver_background(out.data(), picture.data(), palette, footer.data(), palette, 0, 0, 31), -1)
        << "the driver picture has 16 colours";
    EXPECT_EQ(taxi_city_background(out.data(), picture.data(), palette, footer.data(), palette, 0, 0, 32), -1);
    // The same picture, with index 16 in its last pixel, is accepted here: the 16-colour limit
    // holds for the driver picture and not for the city one.
    EXPECT_EQ(taxi_city_background(out.data(), picture.data(), palette, footer.data(), palette, 0, 0, 31), 0);

    // The footer checks its prompts against the font and its strips first.
    menu_sources_ptr s = menu_fixture_sources();
    const std::vector<uint8_t> before = menu_fixture_frame();
    std::vector<uint8_t> image = before;
    auto footer_with = [&](const char *confirm, const char *back, const taxi_menu_strip_set *set, int16_t cap,
                           int32_t motion) {
        return taxi_normal_menu_footer_motion(image.data(), &s->fonts[1], s->front, s->back, s->palette,
                                              s->strip_palette, set, s->icons, confirm, back, cap, motion);
    };
    // One prompt is bad at a time, first confirm and then back, which shows that both are checked
    // before anything is drawn.
    EXPECT_EQ(footer_with("-Confirm\x01", "-Back ", &s->strips, 31, 0), -1);
    EXPECT_EQ(footer_with("-Confirm ", "\x7f\x1f", &s->strips, 31, 0), -1);
    EXPECT_EQ(footer_with("-Confirm ", "-Back ", &s->strips, 32, 0), -1);
    EXPECT_EQ(footer_with("-Confirm ", "-Back ", &s->strips, 31, 983040), -1);
    taxi_menu_strip_set no_middle = s->strips;
    no_middle.strips[TAXI_STRIP_MIDDLE].pixels = nullptr;
    EXPECT_EQ(footer_with("-Confirm ", "-Back ", &no_middle, 31, 0), -1);
    EXPECT_TRUE(image == before);
    taxi_menu_strip_set no_caps = s->strips;
    no_caps.strips[TAXI_STRIP_LEFT].pixels = nullptr; // the footer draws no left cap
    // Null prompts are accepted and mean that there is no prompt to draw. This call may change the
    // image, so it follows the comparison.
    EXPECT_EQ(footer_with(nullptr, nullptr, &no_caps, 31, 0), 0);
}

// The strips file: five stored strips; each refusal from the generated file.
TEST(MenuStrips, FileRefusals)
{
    const std::vector<uint8_t> file = fixture_asset_bytes("normal-menu/strips.nms");
    // The four magic bytes, five 8-byte headers and 128 + 512 + 128 + 128 + 648 pixel bytes add up
    // to 1588. The offsets below depend on this layout.
    ASSERT_EQ(file.size(), 1588u);
    // Strip 3's header sits at 4 + (8 + 128) + (8 + 512) + (8 + 128) = 796.
    const size_t strip3 = 796, strip4 = strip3 + 8 + 128;
    struct strips_case {
        const char *name;
        std::vector<uint8_t> bytes;
        int expected;
        const char *sentence;
    };
    // A file one byte short or long reports a header error instead of truncated pixels or trailing
    // data, so the total length is checked before the strips are walked. The other cases keep the
    // length at 1588 and change fields in place: width is at offset 0 of a strip header and height
    // at offset 2. The last strip is 36 wide, so a height of 19 runs 36 bytes past the end and 17
    // leaves 36 bytes over.
    const std::vector<strips_case> cases = {
        {"generated", file, 0, nullptr},
        {"one byte short", fixture_truncate(file, 1), TAXI_MENU_STRIPS_HEADER, "Normal menu strip header invalid."},
        {"one byte long", fixture_extend(file, 1), TAXI_MENU_STRIPS_HEADER, "Normal menu strip header invalid."},
        {"magic", fixture_poke_u8(file, 3, '2'), TAXI_MENU_STRIPS_HEADER, "Normal menu strip header invalid."},
        {"an empty strip", fixture_poke_u16(file, 4, 0), TAXI_MENU_STRIPS_PIXELS,
         "Normal menu strip pixels truncated."},
        {"pixels past the end", fixture_poke_u16(file, strip4 + 2, 19), TAXI_MENU_STRIPS_PIXELS,
         "Normal menu strip pixels truncated."},
        // Strip 3 of 4 x 195 ends 4 bytes before the end: no room for a header.
        {"header past the end", fixture_poke_u16(fixture_poke_u16(file, strip3, 4), strip3 + 2, 195),
         TAXI_MENU_STRIPS_METRICS, "Normal menu strip metrics truncated."},
        {"the fifth strip ends early", fixture_poke_u16(file, strip4 + 2, 17), TAXI_MENU_STRIPS_TRAILING,
         "Normal menu strip trailing data."},
    };
    for (const strips_case &c : cases) {
        // Fresh zeroed records for each case let the null check below prove that nothing was
        // written. Some cases fail only at the fourth or fifth strip, so the parser must not store
        // the earlier strips before all of them have passed.
        taxi_menu_strip records[5]{};
        EXPECT_EQ(taxi_menu_strips_parse(c.bytes.data(), c.bytes.size(), records), c.expected) << c.name;
        const char *sentence = taxi_menu_strips_sentence(c.expected);
        // EXPECT_STREQ treats two null pointers as equal, which is how the good file's missing
        // sentence passes.
        EXPECT_STREQ(sentence, c.sentence) << c.name;
        if (c.expected != 0) {
            EXPECT_EQ(records[0].pixels, nullptr) << c.name << ": records untouched";
        }
    }
    taxi_menu_strip records[5]{};
    ASSERT_EQ(taxi_menu_strips_parse(file.data(), file.size(), records), 0);
    const uint32_t sizes[5][4] = {{8, 16, 0, 0}, {32, 16, 0, 0}, {8, 16, 0, 0}, {8, 16, 0, 0}, {36, 18, 2, 1}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(records[k].width, sizes[k][0]) << k;
        EXPECT_EQ(records[k].height, sizes[k][1]) << k;
        EXPECT_EQ(records[k].x, int32_t(sizes[k][2])) << k;
        EXPECT_EQ(records[k].y, int32_t(sizes[k][3])) << k;
    }
    // The record points into the file's own bytes rather than at a copy, so the file buffer must
    // outlive the records. The last strip's 648 pixels end exactly at the end of the file.
    EXPECT_EQ(records[4].pixels + 36 * 18, file.data() + file.size());
}

// Five stored strips give six roles: the three ordinary pieces, the
// selected left cap and middle, and the selected right cap made from the
// selected left cap mirrored about the row's centre.
TEST(MenuStrips, TheSelectedRightCapMirrorsTheSelectedLeftCap)
{
    // The pattern repeats every 16 values while a row is 12 wide, so neighbouring rows and columns
    // differ and a wrong row, or a row that is not mirrored, is noticed.
    std::vector<uint8_t> cap(12 * 4);
    for (size_t i = 0; i < cap.size(); ++i)
        cap[i] = uint8_t(i % 16);
    taxi_menu_strip records[5]{};
    for (int k = 0; k < 5; ++k)
        records[k] = {8, 4, k, -k, cap.data(), 0};
    records[3] = {12, 4, 2, 1, cap.data(), 0};
    taxi_menu_strip_set set{};
    ASSERT_EQ(taxi_menu_strip_set_from_records(&set, records), 0);
    // Comparing whole records includes the pixel pointers, so the five stored strips must share
    // their pixels with the records and keep their hotspots.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(&set.strips[k], &records[k], sizeof records[k]), 0) << k;
    const taxi_menu_strip &right = set.strips[5];
    EXPECT_EQ(right.width, 12u);
    EXPECT_EQ(right.height, 4u);
    // With a row over x 16 to 127, the left cap at 16 - 2 covers 14 to 25, and its mirror image
    // covers 118 to 129. The right cap's place is x 120, so its hotspot must be 120 - 118 = 2,
    // which is 12 - 8 - 2. The vertical hotspot is unchanged by the mirroring.
    EXPECT_EQ(right.x, 12 - 8 - 2);
    EXPECT_EQ(right.y, 1);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 12; ++c)
            EXPECT_EQ(taxi_menu_strip_index(&right, c, r), taxi_menu_strip_index(&records[3], 11 - c, r));

    // Drawn: the selected row's right end is its left end mirrored (the
    // left cap's first six columns, which the selected middle does not
    // cover, against the right cap's last six).
    menu_sources_ptr s = menu_fixture_sources();
    std::vector<uint8_t> out = menu_fixture_frame();
    ASSERT_EQ(taxi_normal_menu_background(out.data(), s->front, s->back, s->palette, s->strip_palette, &s->strips, 5,
                                          2, 31),
              0);
    // Row 2 of five rows: the first top is 42 and each row is 16 high. It is the selected row, so
    // its pixels are opaque and can be compared without the background mixing in.
    const int32_t top = 42 + 32;
    const taxi_menu_strip &left = s->strips.strips[3];
    int compared = 0;
    // The selected middle is 36 wide with hotspot 2, so the first one starts at 24 - 2 = 22 and
    // the last ends at 121. That leaves columns 16 to 21 and 122 to 127 to the caps alone. Column
    // x pairs with 143 - x.
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t c = 0; c < 6; ++c) {
            if (taxi_menu_strip_index(&left, c, r) == 0)
                continue; // the background shows through both ends
            ++compared;
            EXPECT_EQ(colour_at(out, 16 + int32_t(c), top + int32_t(r)), colour_at(out, 127 - int32_t(c), top + int32_t(r)))
                << c << "," << r;
        }
    // Transparent pixels are skipped, so this makes sure that enough of the 96 candidates were
    // really compared and the loop did not pass on nothing.
    EXPECT_GT(compared, 60);
}

// The grid: the selected button is drawn as its art, others half-blended
// with the background; badges go over whatever button is beneath.
TEST(MenuCompose, GridButtonsAndBadges)
{
    const flat_background bg;
    const std::vector<uint8_t> art = menu_gen_grid_sprites();
    std::vector<uint8_t> out = menu_fixture_frame();
    // Button 4 (position 6) selected, badges on 4 and 0.
    ASSERT_EQ(taxi_challenge_grid_buttons(out.data(), bg.front.data(), bg.back.data(), bg.palette, art.data(), 6,
                                          1u << 4 | 1u, 31),
              0);
    // The art is a run of 32 x 32 RGBA images of 4096 bytes each: 0 is the ordinary button, 1 the
    // selected button and 2 the badge.
    const auto art_colour = [&](int image, int32_t x, int32_t y) {
        return taxi_menu_rgb555_of(art.data() + image * 4096 + 4 * (y * 32 + x));
    };
    const uint16_t under = bg.palette[1];
    // Button b at (4 + 34 (b / 3), 71 + 16 (b mod 3)).
    EXPECT_EQ(colour_at(out, 4 + 34 + 5, 71 + 16 + 5), art_colour(1, 5, 5)) << "selected: not blended";
    EXPECT_EQ(colour_at(out, 4 + 34 * 2 + 5, 71 + 5), taxi_menu_half_blend(art_colour(0, 5, 5), under));
    EXPECT_EQ(colour_at(out, 4 + 5, 71 + 5), taxi_menu_half_blend(art_colour(0, 5, 5), under));
    // The badge's first pixel (24, 8) over button 0 and over the selected 4.
    EXPECT_EQ(colour_at(out, 4 + 24, 71 + 8), art_colour(2, 24, 8));
    EXPECT_EQ(colour_at(out, 4 + 34 + 24, 71 + 16 + 8), art_colour(2, 24, 8));
    EXPECT_EQ(colour_at(out, 4 + 34 * 2 + 24, 71 + 8), taxi_menu_half_blend(art_colour(0, 24, 8), under))
        << "no badge on button 6";
    // The background layers passed in serve only for blending beneath the buttons; pixels outside
    // the grid are not filled with them, or this would show the background colour.
    EXPECT_EQ(colour_at(out, 3, 71), 0) << "left of the grid untouched";

    // Panels at y 39 and 55, the chosen one opaque.
    const solid_strips strips;
    // A selection of 5 matches neither panel. It is accepted, and both panels are then drawn
    // blended.
    for (uint32_t selected : {0u, 1u, 5u}) {
        std::vector<uint8_t> frame = menu_fixture_frame();
        ASSERT_EQ(taxi_challenge_profile_panels(frame.data(), bg.front.data(), bg.back.data(), bg.palette, bg.strips,
                                                &strips.set, selected, 31),
                  0);
        for (uint32_t panel = 0; panel < 2; ++panel) {
            const uint16_t want =
                selected == panel ? bg.strips[2] : taxi_menu_half_blend(bg.strips[1], under);
            const int32_t y = 39 + 16 * int32_t(panel);
            // A panel is one left cap, one middle and one right cap, 8 + 32 + 8 = 48 pixels from x
            // 4, so 51 is its last column and 52 must be untouched.
            EXPECT_EQ(colour_at(frame, 4, y), want) << selected << " " << panel;
            EXPECT_EQ(colour_at(frame, 51, y + 15), want) << selected << " " << panel;
            EXPECT_EQ(colour_at(frame, 52, y), 0) << selected << " " << panel;
        }
    }
}

// City and driver pictures scroll with wrapping under the footer strip.
TEST(MenuCompose, SelectionBackgroundScrollAndFooter)
{
    const std::vector<uint8_t> picture = selection_gen_background(SELECTION_GEN_CITY);
    const std::vector<uint16_t> palette = menu_fixture_words<uint16_t>("city-selection/background.rgb555");
    const std::vector<uint8_t> footer = menu_gen_footer_strip();
    const std::vector<uint16_t> strip = menu_fixture_words<uint16_t>("city-selection/footer.rgb555");
    struct scroll_case {
        int32_t sx, sy;
    };
    // 500, 400 wraps inside the frame on both axes, at screen column 12 and row 112, and -8 starts
    // eight pixels before the left edge.
    for (const scroll_case c : {scroll_case{0, 0}, scroll_case{272, 0}, scroll_case{500, 400}, scroll_case{-8, 256}}) {
        std::vector<uint8_t> out = menu_fixture_frame();
        ASSERT_EQ(taxi_city_background(out.data(), picture.data(), palette.data(), footer.data(), strip.data(), c.sx,
                                       c.sy, 31),
                  0);
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 240; ++x) {
                // Converting to unsigned before the remainder keeps negative scrolls right, since
                // 2^32 is a multiple of 512: -8 becomes 504, whereas a signed remainder would stay
                // negative.
                const uint32_t bx = uint32_t(c.sx + x) % 512, by = uint32_t(c.sy + y) % 512;
                const uint8_t index = picture[by * 512 + bx];
                uint8_t s = 0;
                // The 32-wide middle repeats five times across x 0 to 159, and the 8-wide cap,
                // stored after its 512 bytes, fills 160 to 167. Beyond that the picture shows
                // alone.
                if (y >= 144 && x < 160)
                    s = footer[(y - 144) * 32 + x % 32];
                else if (y >= 144 && x < 168)
                    s = footer[512 + (y - 144) * 8 + (x - 160)];
                // A footer pixel blends only where the picture beneath has a nonzero index. Over
                // picture index 0 it is drawn at full strength, and footer index 0 leaves the
                // picture visible.
                const uint16_t want =
                    s == 0 ? palette[index]
                           : (index ? taxi_menu_half_blend(strip[s], palette[index]) : strip[s]);
                ASSERT_EQ(colour_at(out, x, y), want) << c.sx << "," << c.sy << " at " << x << "," << y;
            }
    }
    // A scroll of 272 shows the right half: the second city's panel.
    std::vector<uint8_t> out = menu_fixture_frame();
    ASSERT_EQ(taxi_city_background(out.data(), picture.data(), palette.data(), footer.data(), strip.data(), 272, 0, 31),
              0);
    EXPECT_EQ(colour_at(out, 0, 8), palette[picture[8 * 512 + 272]]);
    // Columns 272 and 16 are the same place in the two halves. They must differ in the art, or the
    // check above could not tell the second half from the first.
    EXPECT_NE(picture[8 * 512 + 272], picture[8 * 512 + 16]);
}

TEST(MenuCompose, FooterLayout)
{
    struct layout_case {
        const char *name;
        uint32_t site;
        int confirm, back;
        int32_t width;
        int32_t strips, shift;
        uint32_t entries;
        int32_t back_icon_x;
    };
    // In these cases the site value decides the strip count and the shift, and the prompts decide
    // the entries. With both prompts the back icon follows the confirm text: 4 + 15 for the icon,
    // then the text width, so 69 for a width of 50 and 49 for 30. The shift is reported separately
    // and is not added to the entry positions.
    const layout_case cases[] = {
        {"menus: confirm and back", 0x080174DD, 1, 1, 50, 5, 0, 2, 15 + 50 + 4},
        {"back alone", 0x080174DD, 0, 1, 50, 5, 0, 1, 4},
        {"confirm alone", 0x080174DD, 1, 0, 50, 5, 0, 1, 0},
        {"none", 0x080174DD, 0, 0, 0, 5, 0, 0, 0},
        {"four strips", 0x08019B7D, 1, 1, 30, 4, 0, 2, 15 + 30 + 4},
        {"four strips shifted", 0x080172E1, 1, 1, 30, 4, -28, 2, 15 + 30 + 4},
    };
    for (const layout_case &c : cases) {
        taxi_menu_footer_layout_out l{};
        ASSERT_EQ(taxi_menu_footer_layout(160, c.site, c.confirm, c.back, c.width, 15, 15, &l), 0) << c.name;
        EXPECT_EQ(l.strip_count, c.strips) << c.name;
        EXPECT_EQ(l.x_shift, c.shift) << c.name;
        EXPECT_EQ(l.strip_top, 144) << c.name;
        ASSERT_EQ(l.entry_count, c.entries) << c.name;
        if (c.confirm) {
            EXPECT_EQ(l.entries[0].icon, 4) << c.name;
            EXPECT_EQ(l.entries[0].icon_x, 4) << c.name;
            EXPECT_EQ(l.entries[0].icon_y, 149) << c.name;
            EXPECT_EQ(l.entries[0].text_x, 19) << c.name;
            EXPECT_EQ(l.entries[0].text_y, 148) << c.name;
        }
        if (c.back) {
            // Back is the last entry, so it has index 1 after confirm and index 0 when it stands
            // alone.
            const taxi_menu_footer_entry &e = l.entries[c.entries - 1];
            EXPECT_EQ(e.icon, 5) << c.name;
            EXPECT_EQ(e.icon_x, c.back_icon_x) << c.name;
            EXPECT_EQ(e.text_x, c.back_icon_x + 15) << c.name;
            EXPECT_EQ(e.text_y, 148) << c.name;
        }
    }
    EXPECT_EQ(taxi_menu_footer_layout(160, 0, 1, 1, 0, 15, 15, nullptr), -1);
}

// The footer strips (five middles and the right cap from x 0, their top at
// row 144 less the hotspot) blend with the background on every row they
// reach, also on rows above 144 when the hotspot lifts them.
TEST(MenuCompose, FooterStripsBlendWhereverTheyLand)
{
    menu_sources_ptr s = menu_fixture_sources();
    const flat_background bg;
    const uint16_t blended = taxi_menu_half_blend(bg.strips[1], bg.palette[1]);
    // At hotspot 16 the strips land wholly on rows 128 to 143, so blending tied to rows from 144
    // down would fail.
    for (const int32_t hotspot : {0, 1, 16}) {
        solid_strips strips;
        // The left cap keeps hotspot 0, since the footer does not draw it.
        strips.set.strips[TAXI_STRIP_MIDDLE].y = hotspot;
        strips.set.strips[TAXI_STRIP_RIGHT].y = hotspot;
        std::vector<uint8_t> image(240 * 160 * 4);
        // The background has to be in the image first: the footer writes only the pixels its
        // strips cover, and the check at x 168 expects background there.
        ASSERT_EQ(taxi_menu_background_only(image.data(), bg.front.data(), bg.back.data(), bg.palette, 31), 0);
        // Null prompts keep text and icons off the strips, so the whole 5 x 32 + 8 = 168 pixel
        // width can be compared with a single colour.
        ASSERT_EQ(taxi_normal_menu_footer(image.data(), &s->fonts[1], bg.front.data(), bg.back.data(), bg.palette,
                                          bg.strips, &strips.set, s->icons, nullptr, nullptr, 31),
                  0);
        for (int32_t y = 144 - hotspot; y < 160 - hotspot; ++y)
            for (int32_t x = 0; x < 168; ++x)
                ASSERT_EQ(colour_at(image, x, y), blended) << "hotspot " << hotspot << " at " << x << "," << y;
        EXPECT_EQ(colour_at(image, 168, 150 - hotspot), bg.palette[1]) << "hotspot " << hotspot;
    }
}

// Every source refusal of the menu sources loader, from the generated folder.
TEST(MenuSources, LoaderRefusals)
{
    const std::vector<uint8_t> strips = fixture_asset_bytes("normal-menu/strips.nms");
    struct source_case {
        const char *name;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> replaced;
        const char *sentence;
    };
    // The size cases are one byte off what is expected, such as 131072 = 512 x 256 for a layer or
    // 512 = 256 x 2 for a palette. A strips file of the wrong size gets the general sentence,
    // while one of the right size with bad contents gets the parser's own, so the loader checks
    // sizes before parsing. Offset 932 + 2 is the fifth strip's height.
    const std::vector<source_case> cases = {
        {"generated", {}, nullptr},
        {"front layer short", {{"profile/background.indices", std::vector<uint8_t>(131071)}},
         "Loading source asset invalid."},
        {"back layer long", {{"profile-layer1/background.indices", std::vector<uint8_t>(131073)}},
         "Loading source asset invalid."},
        {"palette short", {{"normal-menu/background-palette.rgb555", std::vector<uint8_t>(511)}},
         "Loading source asset invalid."},
        {"strip palette long", {{"normal-menu/strip-palette.rgb555", std::vector<uint8_t>(33)}},
         "Loading source asset invalid."},
        {"icons short", {{"normal-menu/footer-icons.rgba", std::vector<uint8_t>(2047)}},
         "Loading source asset invalid."},
        {"grid art long", {{"challenge-menu/grid-sprites.rgba", std::vector<uint8_t>(12289)}},
         "Loading source asset invalid."},
        {"strips 1,587 bytes", {{"normal-menu/strips.nms", fixture_truncate(strips, 1)}},
         "Loading source asset invalid."},
        {"strips magic", {{"normal-menu/strips.nms", fixture_poke_u8(strips, 0, 'X')}},
         "Normal menu strip header invalid."},
        {"strips end early", {{"normal-menu/strips.nms", fixture_poke_u16(strips, 932 + 2, 17)}},
         "Normal menu strip trailing data."},
        {"title font sheet short",
         {{"normal-menu/font0.rgba", fixture_truncate(fixture_asset_bytes("normal-menu/font0.rgba"), 4)}},
         "Normal menu font source invalid."},
        {"body font with two variants only",
         {{"normal-menu/font1.rgba", fixture_asset_bytes("normal-menu/font0.rgba")}},
         "Normal menu font source invalid."},
    };
    for (const source_case &c : cases) {
        // Each case gets a complete folder of its own with only the listed files replaced, so no
        // damage carries over and no file is missing by accident.
        const std::string root = fixture_temp_dir();
        for (const char *name : {"profile/background.indices", "profile-layer1/background.indices",
                                 "normal-menu/background-palette.rgb555", "normal-menu/strip-palette.rgb555",
                                 "normal-menu/footer-icons.rgba", "normal-menu/strips.nms",
                                 "challenge-menu/grid-sprites.rgba", "normal-menu/font0-metrics.qvf",
                                 "normal-menu/font0.rgba", "normal-menu/font1-metrics.qvf", "normal-menu/font1.rgba"}) {
            std::vector<uint8_t> bytes = fixture_asset_bytes(name);
            for (const auto &r : c.replaced)
                if (r.first == name)
                    bytes = r.second;
            const std::string path = root + "/" + name;
            // The asset names contain subfolders, which must exist before the file can be written.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            fixture_write(path, bytes);
        }
        auto *s = new taxi_menu_sources{};
        EXPECT_STREQ(taxi_menu_sources_load(s, root.c_str()), c.sentence) << c.name;
        if (c.sentence) {
            // A failed load must leave the title font without a sheet, even in the case where only
            // the body font is bad.
            EXPECT_EQ(s->fonts[0].sheet, nullptr) << c.name;
        }
        // Called after failed loads as well as the good one, so it has to cope with sources that
        // were never filled. It releases what the struct holds and not the struct itself, which is
        // deleted separately.
        taxi_menu_sources_free(s);
        delete s;
    }
}
