/*
 * Checks the palette routines against worked values: the fade counter, the 15-bit and RGBA colour
 * operations, the gameplay switch, the sliding motion and the searches behind the shade tables.
 * Expected colours are worked out by hand, so the direction of rounding is part of what is fixed
 * here. Within a test, one fade, motion or table object is carried from step to step, so inserting
 * or moving a call shifts the expected values after it. Several outputs are preset to an odd value
 * to show that a refused call leaves them alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/palette/palette.h"
#include "display/palette/shade_table.h"

namespace {

// Red sits in the lowest five bits, so rgb(31, 0, 0) is 0x001F. Nothing is masked: a channel above
// 31 would spill into its neighbour.
uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

} // namespace

// One clamp does not end a fade, the second does: 31 steps reach level 31, step 32 clamps and
// returns 0, step 33 clamps again, returns 1 and clears active.
TEST(PaletteFade, StepsToTheEndAndReportsOnTheSecondClamp)
{
    taxi_palette_fade f{};
    f.divider = 1;
    f.reload = 1;
    ASSERT_EQ(taxi_palette_fade_begin(&f, 1), 0);
    EXPECT_EQ(f.level, 0);
    for (int step = 1; step <= 31; ++step) {
        ASSERT_EQ(taxi_palette_fade_step(&f, 1), 0) << step;
        ASSERT_EQ(f.level, step);
    }
    EXPECT_EQ(taxi_palette_fade_step(&f, 1), 0); // first clamp, 32 -> 31
    EXPECT_EQ(f.level, 31);
    EXPECT_EQ(f.active, 1);
    EXPECT_EQ(taxi_palette_fade_step(&f, 1), 1); // the 33rd step
    EXPECT_EQ(f.level, 31);
    EXPECT_EQ(f.active, 0);
    EXPECT_EQ(taxi_palette_fade_step(&f, 1), 0); // inactive: unchanged
    // The call made on the inactive fade is not counted.
    EXPECT_EQ(f.clamp_count, 2);

    // Fading out clamps at 0; ticks of 0 never end a fade; a reload of 3
    // moves the level on every third step.
    ASSERT_EQ(taxi_palette_fade_begin(&f, 0), 0);
    EXPECT_EQ(f.level, 31);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(taxi_palette_fade_step(&f, 0), 0);
    EXPECT_EQ(f.level, 31);
    // The divider is set along with the reload so that the first move also waits for the third
    // call. Calls 3, 6 and 9 then each take off the 2 ticks passed: 31 - 3 x 2 = 25.
    f.reload = 3;
    f.divider = 3;
    int moved = 0;
    for (int i = 0; i < 9; ++i) {
        const uint16_t before = f.level;
        taxi_palette_fade_step(&f, 2);
        moved += f.level != before;
    }
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(f.level, 25);
    f.level = 1;
    // The nine calls above ended on a whole round of three, so one of these three moves the level:
    // 1 - 5 = -4, held at 0. The sum is 0 because this is the first clamp since the new begin.
    EXPECT_EQ(taxi_palette_fade_step(&f, 5) + taxi_palette_fade_step(&f, 5) + taxi_palette_fade_step(&f, 5), 0);
    EXPECT_EQ(f.level, 0); // went negative and clamped
}

TEST(PaletteColour, OperationsTable)
{
    const uint16_t white = 0x7FFF, red = rgb(31, 0, 0);
    // The grey level is three quarters of the brightest channel, rounded down: 31 x 3 / 4 = 23.
    EXPECT_EQ(taxi_palette_gameplay_alternate_rgb555(red), rgb(23, 23, 23));
    EXPECT_EQ(taxi_palette_gameplay_alternate_rgb555(0), 0);
    // Each channel is c x level / 31 rounded down: 10 x 15 / 31 = 4 and 20 x 15 / 31 = 9.
    EXPECT_EQ(taxi_palette_fade_scale_rgb555(rgb(31, 10, 20), 15), rgb(15, 4, 9));
    // A level past 31 acts as 31, and bit 15 is dropped from the result.
    EXPECT_EQ(taxi_palette_fade_scale_rgb555(rgb(31, 10, 20) | 0x8000, 200), rgb(31, 10, 20));
    EXPECT_EQ(taxi_palette_fade_cap_rgb555(rgb(31, 10, 20), 12), rgb(12, 10, 12));
    EXPECT_EQ(taxi_palette_fade_cap_rgb555(white, -3), 0);
    // The part taken away, c x 8 / 16, is rounded down: 31 loses 15 and 1 loses nothing.
    EXPECT_EQ(taxi_palette_fade_darken_rgb555(rgb(31, 16, 1), 8), rgb(16, 8, 1));
    EXPECT_EQ(taxi_palette_fade_darken_rgb555(white, 31), 0); // EVY capped at 16
    // 31 + 31 at full weights saturates at 31 instead of carrying into the next channel.
    EXPECT_EQ(taxi_palette_obj_alpha_rgb555(white, white, 0, 0x0100, 0x1010), white);
    // The third argument n is matched against bit 8 + n of the fourth, here bit 9. Weights of 8/16
    // halve both colours: 8 gives 4 and 16 gives 8.
    EXPECT_EQ(taxi_palette_obj_alpha_rgb555(rgb(8, 0, 0), rgb(0, 16, 0), 1, 0x0200, 0x0808), rgb(4, 8, 0));
    // Layer 4 is not blended even with every control bit set; the object colour comes back without
    // bit 15.
    EXPECT_EQ(taxi_palette_obj_alpha_rgb555(rgb(8, 0, 0) | 0x8000, white, 4, 0xFFFF, 0x1010), rgb(8, 0, 0));
    EXPECT_EQ(taxi_palette_obj_alpha_rgb555(rgb(8, 0, 0), white, 1, 0x0100, 0x1010), rgb(8, 0, 0));
    EXPECT_EQ(taxi_palette_fade_preserves_palette(0x1000, 0), 1);
    EXPECT_EQ(taxi_palette_fade_preserves_palette(0x0FFF, 0xC000), 0);

    // Both modes compute 16 - (level >> 1), but limit different ends. Mode 0 stops at 16 above and
    // lets 16 - 20 wrap to 0xFFFC; mode 1 stops at 0 below and lets -3 give 16 + 2 = 18. Mode 2 is
    // refused and leaves the preset 77.
    const struct {
        uint8_t mode;
        int16_t level;
        int result;
        uint16_t value;
    } bldy[] = {{0, 0, 1, 16}, {1, 31, 1, 1}, {1, 40, 1, 0}, {0, 40, 1, 0xFFFC}, {0, -3, 1, 16}, {1, -3, 1, 18},
                {0, -1, 1, 16}, {2, 0, 0, 77}};
    for (const auto &c : bldy) {
        uint16_t out = 77;
        EXPECT_EQ(taxi_palette_fade_bldy(c.mode, c.level, &out), c.result) << int{c.mode} << " " << c.level;
        EXPECT_EQ(out, c.value) << int{c.mode} << " " << c.level;
    }

    const uint8_t src[8] = {4, 5, 255, 9, 130, 0, 40, 200};
    uint8_t dst[8];
    taxi_palette_fade_cap_rgba(src, dst, 2, 0);
    // Bytes 4 and 5 lie on either side of the rounding point: 4 is already level 0 and keeps its
    // value, 5 is level 1 and drops to 0.
    const uint8_t capped0[8] = {4, 0, 0, 9, 0, 0, 0, 200};
    EXPECT_EQ(std::memcmp(dst, capped0, 8), 0);
    taxi_palette_fade_cap_rgba(src, dst, 2, -5);
    EXPECT_EQ(std::memcmp(dst, capped0, 8), 0);
    taxi_palette_fade_cap_rgba(src, dst, 2, 31);
    EXPECT_EQ(std::memcmp(dst, src, 8), 0);
    taxi_palette_fade_cap_rgba(src, dst, 2, 16);
    // 255 is level 31 and becomes 16 x 255 / 31 = 131; 130 is level 16, not above the cap, so its
    // byte stays.
    const uint8_t capped16[8] = {4, 5, 131, 9, 130, 0, 40, 200};
    EXPECT_EQ(std::memcmp(dst, capped16, 8), 0);
    ASSERT_EQ(taxi_palette_gameplay_alternate_rgba(src, dst, 2), 0);
    const uint8_t grey[8] = {189, 189, 189, 9, 98, 98, 98, 200}; // levels 31 -> 23, 16 -> 12
    EXPECT_EQ(std::memcmp(dst, grey, 8), 0);
    EXPECT_EQ(taxi_palette_gameplay_alternate_rgba(nullptr, dst, 2), -1);
    taxi_palette_fade_darken_rgba(src, dst, 2, 8);
    // A channel whose level does not change keeps its exact byte, as 5 does at level 1. Byte 40 is
    // level 5, loses 2 and becomes 3 x 255 / 31 = 24.
    const uint8_t dark[8] = {4, 5, 131, 9, 65, 0, 24, 200};
    EXPECT_EQ(std::memcmp(dst, dark, 8), 0);
}

TEST(PaletteColour, CapKeepsEveryByteAtOrBelowTheLevelAndAlphaAsItIs)
{
    // Every byte value in each colour channel and as alpha (and an odd
    // pixel count), capped at every level and at levels past both ends, in
    // place and into another buffer: a channel whose rounded 5-bit level
    // passes the cap becomes the cap's byte, the rest and alpha stay.
    std::vector<uint8_t> src(4 * 257);
    // 257 pixels take each channel through all 256 byte values; the 85 per channel keeps the four
    // bytes of a pixel different, so mixed-up channels show.
    for (size_t i = 0; i < 257; ++i)
        for (size_t k = 0; k < 4; ++k)
            src[4 * i + k] = static_cast<uint8_t>(i + 85 * k + 7);
    for (int level = -2; level <= 33; ++level) {
        const uint32_t l = level < 0 ? 0 : uint32_t(level);
        std::vector<uint8_t> want = src;
        for (size_t i = 0; i < want.size(); ++i)
            if (i % 4 != 3 && l < 31 && (src[i] * 31u + 127u) / 255u > l)
                want[i] = static_cast<uint8_t>(l * 255 / 31);
        std::vector<uint8_t> out(src.size(), 7), in_place = src;
        taxi_palette_fade_cap_rgba(src.data(), out.data(), 257, static_cast<int16_t>(level));
        taxi_palette_fade_cap_rgba(in_place.data(), in_place.data(), 257, static_cast<int16_t>(level));
        EXPECT_EQ(out, want) << level;
        EXPECT_EQ(in_place, want) << level;
    }
    std::vector<uint8_t> out(8, 7);
    taxi_palette_fade_cap_rgba(src.data(), out.data(), 1, 10);
    EXPECT_EQ(out[4], 7) << "one pixel writes four bytes";
}

TEST(PaletteGameplay, DispatchAndBankTransfer)
{
    uint8_t request = 3, out = 9;
    EXPECT_EQ(taxi_palette_gameplay_dispatch(&request, &out), -1);
    // The request is cleared even when it is refused, while the output keeps its old value.
    EXPECT_EQ(request, 0);
    EXPECT_EQ(out, 9);
    request = 2;
    EXPECT_EQ(taxi_palette_gameplay_dispatch(&request, &out), 1);
    EXPECT_EQ(out, 1);
    request = 1;
    EXPECT_EQ(taxi_palette_gameplay_dispatch(&request, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(taxi_palette_gameplay_dispatch(nullptr, &out), -2);

    const uint16_t src[2] = {rgb(31, 0, 0), rgb(0, 8, 4)};
    uint16_t dst[2] = {1, 1};
    // Mode 2 is accepted but copies nothing, so the return of 0 goes with an untouched
    // destination.
    EXPECT_EQ(taxi_palette_gameplay_bank_transfer(dst, src, 2, 2, 1), 0);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(taxi_palette_gameplay_bank_transfer(dst, src, 2, 3, 1), 1);
    EXPECT_EQ(dst[0], rgb(23, 23, 23));
    // The brightest channel is 8, and 8 x 3 / 4 = 6.
    EXPECT_EQ(dst[1], rgb(6, 6, 6));
    EXPECT_EQ(taxi_palette_gameplay_bank_transfer(dst, src, 2, 0, 0), 1);
    EXPECT_EQ(dst[1], src[1]);
    EXPECT_EQ(taxi_palette_gameplay_bank_transfer(dst, src, 2, 3, 2), -1);
}

TEST(PaletteMotion, SlidesInAndOut)
{
    taxi_palette_motion m;
    ASSERT_EQ(taxi_palette_motion_begin(&m, 1, 240, 160), 1);
    EXPECT_EQ(m.offset_a, -(240 << 12));
    // The speed is a sixteenth of the width per tick, with offsets in 1/4096 pixel, so a full
    // slide takes 16 ticks.
    EXPECT_EQ(m.velocity_a, 240 << 8);
    for (int i = 0; i < 15; ++i)
        taxi_palette_motion_step(&m, 1, 1, 1, 240, 160);
    EXPECT_EQ(m.offset_a, -(240 << 8));
    // Two ticks with one left to go would overshoot; the offset stops at 0.
    taxi_palette_motion_step(&m, 1, 1, 2, 240, 160);
    EXPECT_EQ(m.offset_a, 0);
    EXPECT_EQ(m.offset_b, 0);
    int32_t pair[2] = {5, 5};
    EXPECT_EQ(taxi_palette_motion_sprite_offset(&m, 4, pair), 0);
    EXPECT_EQ(pair[0], 5);
    ASSERT_EQ(taxi_palette_motion_begin(&m, 0, 240, 160), 1);
    taxi_palette_motion_step(&m, 0, 0, 5, 240, 160); // inactive
    EXPECT_EQ(m.offset_a, 0);
    taxi_palette_motion_step(&m, 1, 0, 4, 240, 160);
    EXPECT_EQ(taxi_palette_motion_sprite_offset(&m, 1, pair), 1);
    // Four ticks of 240 / 16 pixels make 60, returned in whole pixels.
    EXPECT_EQ(pair[0], -60);
    EXPECT_EQ(pair[1], 0);
    taxi_palette_motion_step(&m, 1, 0, 40, 240, 160);
    EXPECT_EQ(m.offset_a, -(240 << 12));
    EXPECT_EQ(m.offset_b, 240 << 12);
    EXPECT_EQ(taxi_palette_motion_begin(&m, 2, 240, 160), 0);
}

TEST(PaletteSearch, ExtremaNearestAndShadeTables)
{
    uint16_t flat[256];
    for (uint16_t &c : flat)
        c = rgb(10, 10, 10);
    uint8_t dark = 0, bright = 0;
    ASSERT_EQ(taxi_palette_extrema(flat, &dark, &bright), 1);
    // Ties go to the lowest index, and entry 0 is left out, hence 1 rather than 0.
    EXPECT_EQ(dark, 1);
    EXPECT_EQ(bright, 1);
    uint32_t pair = 0;
    ASSERT_EQ(taxi_palette_nearest_pair(flat, 10, 10, 10, &pair), 1);
    // The pair 0x0102 is repeated in both halves of the word.
    EXPECT_EQ(pair, 0x01020102u); // second 2, first 1
    EXPECT_EQ(taxi_palette_nearest_pair(flat, 32, 0, 0, &pair), 0);

    uint16_t p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = rgb(static_cast<uint32_t>(i % 32), static_cast<uint32_t>((i / 32) * 4), 0);
    ASSERT_EQ(taxi_palette_extrema(p, &dark, &bright), 1);
    EXPECT_EQ(dark, 1);    // entry 0 (black) is never considered
    EXPECT_EQ(bright, 255); // 31 + 28
    uint8_t index = 0;
    ASSERT_EQ(taxi_palette_nearest_index(p, 3, 5, 0, &index), 1);
    // Green exists in steps of 4, so 5 is closest to 4, in row 1: 32 + 3 = 35.
    EXPECT_EQ(index, 35); // (3, 4, 0)

    // With the exact target in the palette, banks 8 and 9 are all the lowest
    // index holding it; banks 0 and 1 the identity.
    p[200] = rgb(31, 31, 31);
    p[201] = rgb(31, 31, 31);
    taxi_shade_table t;
    ASSERT_EQ(taxi_shade_table_build(&t, p, 1, 0xFFFFFF), 1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(t.entries[i], i);
        // Entry 201 must stay 201 although 200 holds the same colour, so these banks cannot come
        // from a nearest-colour search.
        ASSERT_EQ(t.entries[256 + i], i);
        ASSERT_EQ(t.entries[8 * 256 + i], 200) << i;
        ASSERT_EQ(t.entries[9 * 256 + i], 200) << i;
    }
    // Bank 4 of black: half way to white, (15, 15, 15) -> nearest (15, 16, 0).
    EXPECT_EQ(t.entries[4 * 256 + 0], 4 * 32 + 15);
    taxi_shade_table before = t;
    // With the third argument 0 the build returns 0 and must leave the table as it was.
    EXPECT_EQ(taxi_shade_table_build(&t, p, 0, 0), 0);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);

    std::vector<uint8_t> records(3 * 20, 0);
    // Records are 20 bytes long, and byte 15 of the chosen one fills the whole table.
    records[2 * 20 + 15] = 77;
    ASSERT_EQ(taxi_shade_table_material(&t, records.data(), 3, 2), 1);
    for (uint8_t e : t.entries)
        ASSERT_EQ(e, 77);
    EXPECT_EQ(taxi_shade_table_material(&t, records.data(), 3, 3), 0);
    // Index 128 is below the count of 200 and still refused. The buffer holds three records, so
    // the refusal has to come before any read.
    EXPECT_EQ(taxi_shade_table_material(&t, records.data(), 200, 128), 0);
}

// Each bank moves a channel c to c + floor((t - c) x j / 8): towards a
// darker target the fraction rounds down, past what truncation gives.
TEST(PaletteSearch, ShadeTableBlendsWithFloorDivision)
{
    uint16_t p[256];
    // Each red level has its own entry, so the blended level can be read straight from the index
    // found. Entry 0 takes part in this search, unlike in the extrema.
    for (int i = 0; i < 256; ++i)
        p[i] = i < 32 ? rgb(static_cast<uint32_t>(i), 0, 0) : rgb(31, 31, 31); // red i is entry i
    const struct {
        uint32_t target;
        int colour, bank, expected;
    } cases[] = {
        {0x000000, 5, 2, 3},  // -10 / 8 -> -2
        {0x000000, 5, 3, 3},  // -15 / 8 -> -2
        {0x000000, 1, 2, 0},  // -2 / 8 -> -1
        {0x000000, 7, 4, 3},  // -28 / 8 -> -4
        {0x000000, 8, 4, 4},  // exact
        {0x000000, 9, 8, 0},  // all the way
        {0xF80000, 5, 2, 11}, // 52 / 8 -> 6 towards a brighter target
        {0xF80000, 5, 3, 14}, // 78 / 8 -> 9
    };
    for (const auto &c : cases) {
        taxi_shade_table t;
        ASSERT_EQ(taxi_shade_table_build(&t, p, 1, c.target), 1);
        EXPECT_EQ(t.entries[c.bank * 256 + c.colour], c.expected)
            << "red " << c.colour << " bank " << c.bank << " target " << std::hex << c.target;
    }
}
